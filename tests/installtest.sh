#!/usr/bin/env bash
# installtest.sh BUILD: cmake --install of BUILD into a temporary prefix puts
# into each flavour's folder (jacmex/matlab, jacmex/octave-mex, jacmex/octave)
# every plug-in with its help file, jacmex_threads.m, jacmex_notbuilt.m (which
# the help files call) and the value type's files, and Contents.m into the
# MATLAB one; in Octave, the native folder
# alone on the path answers for the plug-ins and the value type.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work" >/dev/null
status=0
for flavour in matlab:.mexa64 octave-mex:.mex octave:.oct; do
    dir=$work/jacmex/${flavour%%:*}
    for name in $(sh "$here/pluginnames.sh"); do
        for f in "$name${flavour#*:}" "$name.m"; do
            [ -f "$dir/$f" ] || { echo "install: no $f in $dir"; status=1; }
        done
    done
    for f in jacmex_threads.m jacmex_notbuilt.m; do
        [ -f "$dir/$f" ] || { echo "install: no $f in $dir"; status=1; }
    done
    for f in $(cd "$here/../autodiff" && find . -name '*.m'); do
        cmp -s "$here/../autodiff/$f" "$dir/$f" || { echo "install: no ${f#./} in $dir"; status=1; }
    done
done
[ -f "$work/jacmex/matlab/Contents.m" ] || { echo "install: no Contents.m"; status=1; }
[ $status -eq 0 ] || exit 1
cd "$work"
out=$(octave-cli --no-gui --norc --quiet --eval "
  addpath ('$work/jacmex/octave');
  assert (strcmp (which ('jac_matvec'), '$work/jacmex/octave/jac_matvec.oct'));
  assert (strncmp (which ('fwdvalue'), '$work/jacmex/octave/', numel ('$work/jacmex/octave/')));
  assert (full (jac_matvec (sparse ([1 0; 2 5; 0 6; 3 0; 0 7; 4 0]), [10; 20; 30])), [10 330; 200 50]);" 2>&1) ||
    { echo "$out"; exit 1; }
echo "install: every flavour's folder as expected"
