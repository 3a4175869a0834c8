#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: first a normal build with
# warnings as errors, then the 64-bit and 32-bit Windows builds with their tests under Wine and
# the release packages, then the Linux tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

# Every source file as clang-format writes it.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBINSTALL_WERROR=ON
ctest --test-dir build --output-on-failure --timeout 300 -j2

scripts/test-windows.sh build-windows
scripts/test-windows.sh --win32 build-windows32
scripts/test-windows-package.sh

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DDBINSTALL_WERROR=ON -DDBINSTALL_SANITIZE=ON
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure --timeout 600 -j2
