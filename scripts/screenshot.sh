#!/usr/bin/env bash
# Makes the README's screenshot: the program against the virtual sensor in a real X server
# (Xvfb), its main window saved while VIDEO shows the profile.
set -euo pipefail
TVEX_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$TVEX_ROOT/scripts/deps.sh"
tvex_install_deps xvfb xauth
tvex_configure "$TVEX_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
tvex_build "$TVEX_ROOT/build" tvex-razud
out="${1:-$TVEX_ROOT/docs/main-window.png}"
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1280x1024x24" "$TVEX_ROOT/build/bin/tvex-razud" --demo --live video --screenshot "$out"
echo "wrote $out"
