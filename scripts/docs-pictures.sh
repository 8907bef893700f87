#!/usr/bin/env bash
# Regenerates every picture in docs/ with an fxhost that is already built:
#   docs/gallery.png                    every example scene at frame 12 (fxhost gallery)
#   docs/viewer.png                     the live viewer on the pen-and-ink example (needs the
#                                       viewer and a display, or xvfb-run for a virtual one)
#   docs/reference/envmaps.png          the gallery of examples/reference/envmaps (environment images)
#   docs/reference/brushes.png          the gallery of examples/reference/brushes (hatching brushes)
#   docs/looks/NAME.png                 frame 24 of each examples/look_NAME.json
#   docs/effects/EFFECT_SLUG.png        one sweep per line of docs/effects-pictures.txt:
#                                       EFFECT<TAB>param name<TAB>scene<TAB>from<TAB>to<TAB>steps
#                                       (SLUG: the parameter name lower-cased, every other
#                                       character than a-z and 0-9 turned into '-'); a sweep
#                                       whose tiles side by side look the same stops the
#                                       script (fxhost sweep --strict)
# Pictures in docs/effects/ that no line names any more are removed.
#
#   bash scripts/docs-pictures.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
fxhost="$build/host/fxhost"
if [[ ! -x $fxhost ]]; then
    echo "docs-pictures: no fxhost at $fxhost: build it first (cmake --build $build --target fxhost)" >&2
    exit 1
fi
# A sanitized build's leak check would fail on the GL driver's own allocations.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
list=docs/effects-pictures.txt
[[ -f $list ]] || { echo "docs-pictures: $list is missing" >&2; exit 1; }

echo "docs/gallery.png"
"$fxhost" gallery examples -o docs/gallery.png -q

mkdir -p docs/reference docs/looks
for sheet in envmaps brushes; do
    echo "docs/reference/$sheet.png"
    "$fxhost" gallery "examples/reference/$sheet" -o "docs/reference/$sheet.png" -q --frame 0 --columns 2 \
        --tile 200x150
done
for scene in examples/look_*.json; do
    name=$(basename "$scene" .json)
    name=${name#look_}
    scratch=$(mktemp -d)
    "$fxhost" render "$scene" --frame 24 -o "$scratch" -q
    mv "$scratch/frame_0024.png" "docs/looks/$name.png"
    rm -rf "$scratch"
    echo "docs/looks/$name.png"
done

# The viewer's screenshot: a real window, so a display (or a virtual one).
run=()
[[ -z ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]] && command -v xvfb-run >/dev/null && run=(xvfb-run -a -s "-screen 0 1280x1024x24")
echo "docs/viewer.png"
if ! "${run[@]}" "$fxhost" view examples/own_mesh_hatched.json --screenshot docs/viewer.png --after 6; then
    echo "docs-pictures: no viewer picture (the viewer needs GLFW and ImGui at build time and a display):" \
        "docs/viewer.png left as it was" >&2
fi

mkdir -p docs/effects
made=()
line_number=0
while IFS=$'\t' read -r effect param scene from to steps rest || [[ -n ${effect:-} ]]; do
    line_number=$((line_number + 1))
    [[ -z ${effect// /} || $effect == \#* ]] && continue
    if [[ -z ${steps:-} || -n ${rest:-} ]]; then
        echo "docs-pictures: $list:$line_number: give six tab-separated fields" >&2
        exit 1
    fi
    slug=$(printf '%s' "$param" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9]/-/g')
    out="docs/effects/${effect}_${slug}.png"
    echo "$out"
    "$fxhost" sweep "$scene" --effect "$effect" --param "$param" --from "$from" --to "$to" --steps "$steps" \
        -o "$out" -q --strict
    made+=("$out")
done <"$list"

for picture in docs/effects/*.png; do
    [[ -e $picture ]] || continue
    keep=0
    for m in "${made[@]}"; do [[ $m == "$picture" ]] && keep=1; done
    if [[ $keep == 0 ]]; then
        echo "removed $picture (no line of $list names it)"
        rm -f "$picture"
    fi
done
echo "docs-pictures: ${#made[@]} sweeps, the gallery and the viewer in docs/"
