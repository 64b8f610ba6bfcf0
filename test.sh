#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (offscreen).
set -euo pipefail
TVEX_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$TVEX_ROOT/scripts/deps.sh"
tvex_install_deps
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
tvex_build "$TVEX_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVEX_WERROR=$werror
export QT_QPA_PLATFORM=offscreen
cd "$TVEX_ROOT/build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
