#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (offscreen).
set -euo pipefail
TVEX_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$TVEX_ROOT/scripts/deps.sh"
tvex_install_deps
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
if ! tvex_configure "$TVEX_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVEX_WERROR=$werror; then
    TVEX_CONFIGURE_FAILED=1 tvex_check_deps "$TVEX_ROOT/build" || true
    exit 1
fi
tvex_check_deps "$TVEX_ROOT/build"
tvex_build "$TVEX_ROOT/build"
export QT_QPA_PLATFORM=offscreen
cd "$TVEX_ROOT/build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
