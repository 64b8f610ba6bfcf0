#!/usr/bin/env bash
# Installs what is missing, builds the program and the virtual sensor, and starts the program
# connected to the virtual sensor.
set -euo pipefail
TVEX_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$TVEX_ROOT/scripts/deps.sh"
tvex_install_deps
tvex_configure "$TVEX_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
tvex_build "$TVEX_ROOT/build" tvex-razud tvex-sensor-sim
exec "$TVEX_ROOT/build/bin/tvex-razud" --demo "$@"
