#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program connected to the virtual sensor.
set -euo pipefail
TVEX_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$TVEX_ROOT/scripts/deps.sh"
tvex_install_deps
tvex_build "$TVEX_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$TVEX_ROOT/build/bin/tvex-razud" --demo "$@"
