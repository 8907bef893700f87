#!/usr/bin/env bash
# Renders each example scene (frames 0 to 3, its own size) under address-space
# caps (`ulimit -v`) and sorts how each run ended: a success, a one-line
# refusal before any GL work (the address space left is below the estimate),
# another one-line error (exit 1), the last-resort guard's line (exit 2), a
# signal with no line, or a hang (killed after HANG_SECONDS). One row per run
# goes to the log; the counts are printed at the end.
#
#   scripts/address_space_table.sh [FXHOST] [CAP_MB...]
#   (default: build/host/fxhost at 200 250 300 350 400 500 600 700 MB;
#    HANG_SECONDS=120, SCENES="examples/*.json", LOG=address_space_table.log)
set -uo pipefail
cd "$(dirname "$0")/.."

fxhost="${1:-build/host/fxhost}"
shift || true
caps=("$@")
[ ${#caps[@]} -gt 0 ] || caps=(200 250 300 350 400 500 600 700)
hang="${HANG_SECONDS:-120}"
log="${LOG:-address_space_table.log}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

declare -A count
for cap in "${caps[@]}"; do
    for scene in ${SCENES:-examples/*.json}; do
        timeout -s KILL "$hang" bash -c 'ulimit -v "$1" && exec "$2" render "$3" -o "$4" --frames 0:3 -q' \
            _ $((cap * 1024)) "$fxhost" "$scene" "$out/frames" >"$out/stdout" 2>"$out/stderr"
        status=$?
        last="$(grep -a '^fxhost: ' "$out/stderr" | tail -n 1)"
        lines=$(grep -ac '^fxhost: ' "$out/stderr")
        if [ $status -eq 0 ]; then
            kind=success
        elif [ $status -eq 137 ] && [ -z "$last" ]; then
            kind=hang
        elif [ $status -gt 128 ]; then
            if [ -n "$last" ]; then kind=signal-after-line; else kind=signal-without-line; fi
        elif [ $lines -ne 1 ]; then
            kind="exit-$status-with-$lines-lines"
        elif [ $status -eq 1 ] && [[ "$last" == *"of address space"* ]]; then
            kind=refused-by-estimate
        elif [ $status -eq 2 ]; then
            kind=guard-line
        else
            kind=other-error-line
        fi
        count[$kind]=$((${count[$kind]:-0} + 1))
        printf '%s\t%s\t%s\t%s\t%s\n' "$cap" "$scene" "$status" "$kind" "$last" | tee -a "$log"
        rm -rf "$out/frames"
    done
done
echo "runs by how they ended (${caps[*]} MB):"
for kind in "${!count[@]}"; do printf '  %-28s %d\n' "$kind" "${count[$kind]}"; done | sort
