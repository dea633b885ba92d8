#!/usr/bin/env bash
# Runs a test under a real X server with a window manager (Xvfb and openbox), where windows get a title
# bar and borders as on a user's desktop. Exits 77 (skipped) where either cannot be started.
set -u
for tool in Xvfb openbox; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed; window frames under a window manager are not tested"
        exit 77
    fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarl-wm.XXXXXX")
xvfb=
wm=
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display itself and names it on the descriptor given.
Xvfb -displayfd 3 -screen 0 "${QUARL_WM_SCREEN:-1280x900x24}" -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$scratch/display" ]; then
    echo "SKIP: no X server could be started (Xvfb: $(tail -1 "$scratch/xvfb.log"))"
    exit 77
fi
export DISPLAY=":$(head -1 "$scratch/display")"

mkdir -p "$scratch/home"
HOME="$scratch/home" openbox --startup "touch $scratch/wm-ready" >"$scratch/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 200); do
    [ -e "$scratch/wm-ready" ] && break
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.05
done
if [ ! -e "$scratch/wm-ready" ]; then
    echo "SKIP: no window manager could be started on $DISPLAY (openbox: $(tail -1 "$scratch/openbox.log"))"
    exit 77
fi

QUARL_TEST_PLATFORM=xcb "$@"
