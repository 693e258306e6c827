#!/usr/bin/env bash
# Installs what is missing, builds the test tree (build-test/) with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test through CTest, then the threaded tests again
# under ThreadSanitizer (build-tsan/). Exits non-zero on any failure or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUITE_TESTS=ON -DSUITE_SANITIZE=address,undefined >/dev/null
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 900

# Threaded code once more under ThreadSanitizer; only the targets labelled for it are built.
if grep -rqs "^ *suite_tsan_test(" --include=CMakeLists.txt kernel app diag tools; then
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSUITE_TESTS=ON -DSUITE_SANITIZE=thread >/dev/null
  cmake --build build-tsan -j "$jobs" --target tsan-tests
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L tsan --timeout 900
fi
