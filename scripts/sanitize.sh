#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer, UBSan and LeakSanitizer (g++'s own
# run-times) in build-sanitize/ and runs the whole suite there with leak detection on. A finding
# in the project's code fails the run; leaks of the libraries below it that the project cannot
# free are listed, each with its reason, in scripts/lsan.supp. Extra arguments go to ctest
# (for example -L unit).
set -euo pipefail
TVEX_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$TVEX_ROOT/scripts/deps.sh"
tvex_install_deps

cd "$TVEX_ROOT"
cmake --preset sanitize
cmake --build --preset sanitize --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$TVEX_ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$TVEX_ROOT/build-sanitize"
# The sanitized programs are slower: a longer time-out than test.sh's.
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
