#!/usr/bin/env bash
# Makes the README's pictures under a private X server (Xvfb), the program against its built-in
# virtual sensor while VIDEO shows the profile:
#   docs/main-window.png   the main window alone (the program's own --screenshot)
#   docs/demo-windows.png  the screen with both windows, the main window and the demo window
# The second is the X server's whole screen (xwd), cut to what the windows cover.
#     scripts/screenshot.sh [OUT-DIR]
set -euo pipefail

# Inside the X server: start the demo, wait for both windows and 4 s of VIDEO, take the screen.
if [ "${1:-}" = "--inside" ]; then
    prog="$2" png="$3"
    "$prog" --demo --live video >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 150); do
        xwininfo -root -tree 2>/dev/null | grep -q '"Virtual sensor' && break
        sleep 0.2
    done
    sleep 4
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmcrop -black 2>/dev/null | pnmtopng >"$png"
    kill "$pid"
    wait "$pid" || true
    exit 0
fi

TVEX_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$TVEX_ROOT/scripts/deps.sh"
tvex_install_deps xvfb xauth x11-apps x11-utils netpbm
tvex_configure "$TVEX_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
tvex_build "$TVEX_ROOT/build" tvex-razud
out="${1:-$TVEX_ROOT/docs}"
mkdir -p "$out"
prog="$TVEX_ROOT/build/bin/tvex-razud"

xvfb-run -a -s "-screen 0 1280x1024x24" "$prog" --demo --live video \
    --screenshot "$out/main-window.png"
echo "wrote $out/main-window.png"
xvfb-run -a -s "-screen 0 1600x900x24" bash "$0" --inside "$prog" "$out/demo-windows.png"
echo "wrote $out/demo-windows.png"
