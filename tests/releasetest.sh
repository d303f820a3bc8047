#!/usr/bin/env bash
# releasetest.sh ZIP BUILD: the MATLAB release as a user unpacks it, into a
# temporary folder whose path has a space: one folder, jacmex, holding the
# files the install text names, a Contents.m whose second line MATLAB's ver
# reads and that lists every function, files made from templates with every
# substitution filled, and stripped plug-ins that export only their entry
# points and carry no search path of the build machine. Its .mexa64 files
# pass the plug-in tests against the host stand-in (BUILD/tests/plugintests).
# Then the route INSTALL.txt gives where the self test fails, in that folder:
# in Octave, the self test fails while only the help files answer there
# (with their notBuilt error),
# jacmex_build builds into the folder itself, and the self test passes on
# what answers (and on the MEX flavour it built); and jacmex_build's MATLAB
# path (the stand-ins of tests/matlabpath) replaces the folder's .mexa64
# files, which pass the export check and the plug-in tests.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zip=$(realpath "$1")
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dest="$work/un packed"
mkdir "$dest"
(cd "$dest" && cmake -E tar xf "$zip")
[ "$(ls -A "$dest")" = jacmex ] || { echo "release: not one folder jacmex: $(ls -A "$dest")"; exit 1; }
folder="$dest/jacmex"
source=$(cd "$here/.." && pwd)
status=0
for f in Contents.m INSTALL.txt LICENSE NEWS jacmex_build.m jacmex_selftest.m jacmex_threads.m jacmex_notbuilt.m \
         help/jacmex_notbuilt.m sources.txt flags.txt plugins.txt hostapi/mexapi.h examples/tour.m examples/newton.m examples/bratu.m; do
    [ -f "$folder/$f" ] || { echo "release: no $f"; status=1; }
done
# the value type: on the path beside the plug-ins, and as the folder
# jacmex_build copies it from
for f in $(cd "$source/autodiff" && find . -name '*.m'); do
    cmp -s "$source/autodiff/$f" "$folder/$f" || { echo "release: no ${f#./} beside the plug-ins"; status=1; }
    cmp -s "$source/autodiff/$f" "$folder/autodiff/$f" || { echo "release: no autodiff/${f#./}"; status=1; }
done
for name in $(sh "$here/pluginnames.sh"); do
    for f in $name.m $name.mexa64 $name.mexw64 help/$name.m host/$name.cpp; do
        [ -f "$folder/$f" ] || { echo "release: no $f"; status=1; }
    done
    if readelf -d "$folder/$name.mexa64" | grep -q 'R\(UN\)\?PATH'; then
        echo "release: $name.mexa64 carries a library search path"; status=1
    fi
    if objdump -h "$folder/$name.mexa64" "$folder/$name.mexw64" | grep -q ' \.debug_\| \.symtab '; then
        echo "release: $name's plug-ins are not stripped"; status=1
    fi
done
# Contents.m lists every function a user calls
for f in $(sh "$here/pluginnames.sh") jacmex_build jacmex_selftest jacmex_threads \
         $(cd "$source/autodiff" && find . -name '*.m' ! -path '*/@*' -printf '%f\n' | sed 's/\.m$//'); do
    grep -q "^%   $f  *- [A-Za-z]" "$folder/Contents.m" || { echo "release: Contents.m does not list $f"; status=1; }
done
# Every line of a template with a substitution, read as a pattern in which
# each @NAME@ stands for one or more characters, matches a line of the file
# made from it: no substitution came out empty.
for pair in "package/matlab/INSTALL.txt INSTALL.txt" "help/Contents.m.in Contents.m"; do
    set -- $pair
    grep '@[A-Za-z_]*@' "$source/$1" | while IFS= read -r line; do
        pattern=$(printf '%s' "$line" | sed 's#[][\.*^$(){}?+|]#\\&#g; s#@[A-Za-z_]*@#.+#g')
        grep -Eqx -- "$pattern" "$folder/$2" || { echo "release: $2 has no line like '$line'"; exit 1; }
    done || status=1
done
# INSTALL.txt's addpath line names the folder the archive makes, and the
# text names the archive
grep -q "^ *addpath('/where/you/unzipped/jacmex')$" "$folder/INSTALL.txt" ||
    { echo "release: INSTALL.txt's addpath line: $(grep addpath "$folder/INSTALL.txt" | head -1)"; status=1; }
grep -q "$(basename "$zip")" "$folder/INSTALL.txt" || { echo "release: INSTALL.txt does not name $(basename "$zip")"; status=1; }
# every source that sources.txt names is there
while read -r part path; do
    case $part in ''|'#'*) continue ;; esac
    [ -f "$folder/$path" ] || { echo "release: no $path, which sources.txt names"; status=1; }
done < "$folder/sources.txt"
# the version of the archive's name (CMake's) in Contents.m, for ver, and
# heading NEWS
version=$(basename "$zip" | sed -n 's/^jacmex-\([0-9][0-9.]*\)-matlab\.zip$/\1/p')
[ -n "$version" ] || { echo "release: $(basename "$zip") names no version"; status=1; }
if ! sed -n 2p "$folder/Contents.m" | grep -Eq "^% Version ${version//./\\.} [0-9]{2}-[A-Z][a-z]{2}-[0-9]{4}\$"; then
    echo "release: Contents.m's second line is '$(sed -n 2p "$folder/Contents.m")'"; status=1
fi
if [ "$(head -1 "$folder/NEWS")" != "Summary of user-visible changes in jacmex $version" ]; then
    echo "release: NEWS begins '$(head -1 "$folder/NEWS")', not with $version"; status=1
fi
[ $status -eq 0 ] || exit 1
sh "$here/checkexports.sh" "$folder" .mexa64
sh "$here/checkexports-windows.sh" "$folder"
# the stand-in's libraries found as MATLAB's own are, already there
LD_LIBRARY_PATH="$build/testhost" JAC_PLUGIN_DIR="$folder" "$build/tests/plugintests" --gtest_brief=1
# INSTALL.txt's route, where the self test fails: in the folder (on the path,
# and the current folder), addpath(jacmex_build()), then the self test again.
cd "$folder"
octave-cli --no-gui --norc --quiet --eval "
  addpath ('$folder');
  assert (strcmp (which ('jac_matvec'), fullfile ('$folder', 'jac_matvec.m')));
  assert (! jacmex_selftest ());   % only the help files answer here in Octave
  try
    jac_matvec (sparse (1), 1);
  catch err
  end_try_catch
  assert (err.identifier, 'jacmex:jac_matvec:notBuilt');
  addpath (jacmex_build ());
  assert (strcmp (which ('jac_matvec'), fullfile ('$folder', 'jac_matvec.oct')));
  ok = jacmex_selftest ();
  % the MEX flavour it built, first on the path, from another folder
  cd ('$work');
  mexdir = fullfile ('$folder', 'plugins', 'octave-mex');
  addpath (mexdir, '-begin');
  assert (strcmp (which ('jac_matvec'), fullfile (mexdir, 'jac_matvec.mex')));
  ok = jacmex_selftest () && ok;
  exit (! ok)" 2>&1 | grep -v "ignoring const execution_exception\|^compile \|^link \|^install "
# The same route on jacmex_build's MATLAB path, through the stand-ins: the
# folder's own .mexa64 files are replaced, nothing is built elsewhere.
mkdir "$work/matlab root"
before=$(cat "$folder"/*.mexa64 | cksum)
JAC_TEST_TESTHOST="$build/testhost" octave-cli --no-gui --norc --quiet --eval "
  addpath ('$folder', '$here/matlabpath');
  out = jacmex_build ([], standintools ('9.4', '$work/matlab root', false, '', fullfile ('$folder', 'sources.txt')));
  assert (out, '$folder');
  assert (! isfolder (fullfile ('$folder', 'plugins', 'matlab')));" 2>&1 |
    grep -v "ignoring const execution_exception\|^mex \|^install "
[ "$(cat "$folder"/*.mexa64 | cksum)" != "$before" ] || { echo "release: jacmex_build left the folder's .mexa64 files"; exit 1; }
JAC_PTHREAD=optional sh "$here/checkexports.sh" "$folder" .mexa64
JAC_PLUGIN_DIR="$folder" "$build/tests/plugintests" --gtest_brief=1
echo "release: $(basename "$zip") as expected"
