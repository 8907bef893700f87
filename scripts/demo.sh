#!/usr/bin/env bash
# Installs what is needed, builds, renders the built-in demo scene to PNG
# frames in out/demo, and a gallery of every example scene beside them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DMESHFX_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
mkdir -p out/demo
./build/host/fxhost render -o out/demo "$@"
echo "demo frames written to $(pwd)/out/demo"
./build/host/fxhost gallery -o out/demo/gallery.png examples
echo "gallery of every example scene: $(pwd)/out/demo/gallery.png"
