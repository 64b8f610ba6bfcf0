#!/usr/bin/env bash
# Installs what is missing, builds the program and the virtual sensor, and starts the program
# connected to the virtual sensor.
set -euo pipefail
TVEX_ROOT="$(cd "$(dirname "$0")" && pwd)"
# Without a display the program cannot open its window: say so before anything is built.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    platform_named=0
    for a in "$@"; do
        case "$a" in -platform | --platform | -platform=* | --platform=*) platform_named=1 ;; esac
    done
    if [ "$platform_named" = 0 ]; then
        echo "run.sh: no display: start it from a desktop session, or add -platform offscreen" >&2
        exit 2
    fi
fi
source "$TVEX_ROOT/scripts/deps.sh"
tvex_install_deps
tvex_configure "$TVEX_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
tvex_build "$TVEX_ROOT/build" tvex-razud tvex-sensor-sim
exec "$TVEX_ROOT/build/bin/tvex-razud" --demo "$@"
