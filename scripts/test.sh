#!/usr/bin/env bash
# The single test command: installs what is missing, builds every flavour into
# build/ with the tests on, and runs every test: plain, under AddressSanitizer
# and UndefinedBehaviorSanitizer, with the standard C++ fallbacks of the
# compiler builtins, the Octave tests, the Octave package and the MATLAB release,
# the Windows plug-ins cross-built with MinGW-w64 and tested under Wine, the
# threaded kernel tests under ThreadSanitizer, then a bounded fuzz run of each
# plug-in. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/packages.sh"
ensurepackages cmake make g++ binutils libgtest-dev octave liboctave-dev clang libclang-rt-14-dev \
    mingw-w64 wine64 googletest

# The Windows tests run under Wine in a prefix of their own, made afresh and
# removed at the end, with Wine's server stopped so that nothing outlives us.
export WINEPREFIX
WINEPREFIX=$(mktemp -d)
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DJAC_TESTS=ON >/dev/null
cmake --build "$root/build" -j "$jobs"
cmake --build "$root/build" --target octave-package
cmake -S "$root" -B "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DJAC_TESTS=ON -DJAC_SANITIZE=ON >/dev/null
cmake --build "$root/build/sanitize" -j "$jobs"
# The standard C++ fallbacks of the compiler builtins, built and tested too.
cmake -S "$root" -B "$root/build/portable" -DCMAKE_BUILD_TYPE=Release -DJAC_TESTS=ON -DJAC_PORTABLE=ON >/dev/null
cmake --build "$root/build/portable" -j "$jobs"
cmake -S "$root" -B "$root/build/fuzz" -DCMAKE_BUILD_TYPE=Debug -DJAC_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$root/build/fuzz" -j "$jobs"
cmake -S "$root" -B "$root/build/windows" -DCMAKE_BUILD_TYPE=Release -DJAC_TESTS=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$root/build/windows" -j "$jobs"
# The MATLAB release, from build/ and build/windows.
cmake --build "$root/build" --target matlab-release

echo "== tests"
ctest --test-dir "$root/build" -j "$jobs" --output-on-failure
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$root/build/sanitize" -j "$jobs" --output-on-failure
echo "== the standard C++ fallbacks (JAC_PORTABLE): kernel and plug-in tests"
ctest --test-dir "$root/build/portable" -j "$jobs" --output-on-failure -E "^octave_|^plugin_exports|^matlab_"
echo "== the Windows plug-ins, under Wine"
ctest --test-dir "$root/build/windows" --output-on-failure
# The release's .mexw64 files are stripped copies of those: the same tests
# load them from the archive, unpacked in the temporary folder of the prefix.
echo "== the MATLAB release's Windows plug-ins, under Wine"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/build/CMakeCache.txt")
(cd "$WINEPREFIX" && cmake -E tar xf "$root/build/jacmex-$version-matlab.zip")
JAC_PLUGIN_DIR="Z:$WINEPREFIX/jacmex" "$root/tests/wine.sh" "$root/build/windows/testhost/plugintests.exe" --gtest_brief=1
# The threaded kernel tests under ThreadSanitizer (clang), built apart:
# only the kernel tests, which run the kernels' threads without a host.
echo "== the threaded kernel tests under ThreadSanitizer"
cmake -S "$root" -B "$root/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJAC_TESTS=ON -DJAC_TSAN=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$root/build/tsan" -j "$jobs" --target kerneltests
"$root/build/tsan/tests/kerneltests" --gtest_filter='Threads.*'
echo "== a bounded fuzz run of each plug-in"
ctest --test-dir "$root/build/fuzz" -j "$(( jobs < 4 ? jobs : 4 ))" --output-on-failure
