#!/usr/bin/env bash
# Sets up everything, builds and runs every test: once in an optimised build
# (which is then installed into a temporary prefix and run from there),
# once with AddressSanitizer and UndefinedBehaviorSanitizer; then the tests
# of the runs that read on a second thread once more with ThreadSanitizer;
# then the Windows program, cross-built, with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# A test that hangs fails after ten minutes instead of holding the whole job.

bash scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLY_BUILD_TESTS=ON >/dev/null
cmake --build build/release
ctest --test-dir build/release --output-on-failure --no-tests=error --timeout 600 -j "$jobs"
# The program as a user installs it, and its Debian package.
bash scripts/install-check.sh build/release

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALLY_SANITIZE=ON -DTALLY_BUILD_TESTS=ON >/dev/null
cmake --build build/asan
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir build/asan --output-on-failure --no-tests=error --timeout 600 -j "$jobs"

# The day-book run reads the database on a thread of its own, and the runs
# check their file on another while they write it: their tests, with the
# failures that cross between the threads, under ThreadSanitizer.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLY_SANITIZE_THREAD=ON \
  -DTALLY_BUILD_BENCH=OFF -DTALLY_BUILD_TESTS=ON >/dev/null
cmake --build build/tsan --target tallyimport daybook_run_test cli_test faults_test import_check_test import_file_test
# ThreadSanitizer of GCC 12 cannot map its shadow memory on kernels that
# randomise addresses with more bits; without randomisation it always can.
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then no_aslr=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  "${no_aslr[@]}" ctest --test-dir build/tsan --output-on-failure --no-tests=error --timeout 600 -j "$jobs" \
  -R '^((ExportDayBook|LostConnection|Servers/LostConnection|DiskFull|HostileValues|Engines/HostileValuesOnEachEngine|CheckWhileWriting|CheckOfTheRuns|ReadImportFile)\.|CommandLineCases\..*/daybook_)'

# The Windows program, cross-built with mingw-w64, and its tests under Wine
# (scripts/wine-test.sh: what runs there and what is left out).
bash scripts/wine-test.sh build/release
