#!/usr/bin/env bash
# matlabpathtest.sh BUILD: jacmex_build's MATLAB path, run in Octave with
# stand-ins for mex (standinmex.m: it checks what mex is given and compiles
# it with g++ against the host stand-in in BUILD/testhost), the compiler
# query, the version test and the MATLAB root (matlabpath_tests.m), from a
# copy of the sources in a folder whose path has a space into output folders
# whose paths have one. The export check and the C++ plug-in tests
# (BUILD/tests/plugintests) then run on each folder of .mexa64 files it built.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export JAC_TEST_SOURCE="$work/source folder" JAC_TEST_WORK="$work/work folder" JAC_TEST_TESTHOST="$build/testhost"
mkdir "$JAC_TEST_SOURCE" "$JAC_TEST_WORK"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$JAC_TEST_SOURCE")
mkdir "$work/tmp"
cd "$work"
TMPDIR="$work/tmp" octave-cli --no-gui --norc --quiet --eval "
  addpath ('$here', '$root/tests/octave');
  [n, nmax] = test ('$here/matlabpath_tests.m', 'quiet', stdout);
  printf ('%d of %d passed\n', n, nmax);
  exit (n != nmax || nmax == 0)" 2>&1 | grep -v "ignoring const execution_exception"
for release in R2017b R2018a R2023b; do
    dir="$JAC_TEST_WORK/out put/$release/matlab"
    JAC_PTHREAD=optional sh "$root/tests/checkexports.sh" "$dir" .mexa64
    JAC_PLUGIN_DIR="$dir" "$build/tests/plugintests" --gtest_brief=1
done
