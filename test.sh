#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (offscreen).
set -euo pipefail
TVEX_ROOT="$(cd "$(dirname "$0")" && pwd)"
source "$TVEX_ROOT/scripts/deps.sh"
tvex_install_deps

# One style for every tracked C++ file: a badly formatted file fails the run before the build.
cd "$TVEX_ROOT"
cxx_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z -- '*.cpp' '*.h'
    else
        find src sim tests bench \( -name '*.cpp' -o -name '*.h' \) -print0
    fi
}
cxx_files | xargs -0 -r clang-format --dry-run --Werror || {
    echo "test.sh: the files above are not formatted; run clang-format -i on them" >&2
    exit 1
}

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
