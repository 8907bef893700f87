#!/usr/bin/env bash
# Installs every system package that building, testing and benchmarking need.
# Debian 12; run as root (or through sudo). Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    # compiler cache: the matrix's four builds and every worktree share one
    ccache
    # GL: headers, GLU, and Mesa's software drivers for headless EGL
    libgl-dev libegl-dev libglu1-mesa-dev
    libgl1-mesa-dri libegl-mesa0 libglx-mesa0
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # fuzzing (scripts/fuzz.sh): clang and its libFuzzer and sanitizer runtimes, and
    # valgrind for replays that reach into uninstrumented libraries
    clang-14 libclang-rt-14-dev valgrind
    # reference host: mesh files, images, scenes, command line
    libassimp-dev libstb-dev nlohmann-json3-dev libcli11-dev
    # the importer's own test models: the real-world corpus the mesh reader is tried on
    assimp-testmodels
    # host SDK checks: headers under clang++ too, the Debian package (cpack -G DEB)
    clang libopengl-dev dpkg-dev file
    # live viewer (fxhost view): window, control panel, and a virtual display for its tests
    libglfw3-dev libimgui-dev xvfb xauth
    # frei0r plug-ins (meshfx.so, meshfx_src.so, meshfx_mix.so): the API header, and the
    # applications their tests run them in (fxhost render --video uses ffmpeg too)
    frei0r-plugins-dev ffmpeg melt
    # reading what melt -query reports (YAML) in the Kdenlive descriptions test
    python3-yaml
    # GStreamer's command line and its frei0r element (in plugins-bad), with the
    # test sources and raw-file sinks the frei0r tests read frames back through
    gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    # scenes that follow sound: onsets, beats and tempo (aubio), band energies (FFTW),
    # live capture (PulseAudio's client library, which PipeWire serves too) and OSC
    # control (liblo; its tools send the messages the viewer's tests check)
    libaubio-dev libfftw3-dev libpulse-dev liblo-dev liblo-tools
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
