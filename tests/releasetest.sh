#!/usr/bin/env bash
# releasetest.sh ZIP BUILD: the MATLAB release as a user unpacks it, into a
# temporary folder whose path has a space: one folder holding the files the
# install text names, a Contents.m whose second line MATLAB's ver reads, and
# plug-ins that export only their entry points and carry no search path of
# the build machine. Its .mexa64 files pass the plug-in tests against the
# host stand-in (BUILD/tests/plugintests); in Octave, its jacmex_build builds
# from the unpacked copy, and its jacmex_selftest passes on both flavours it
# built (.mexa64 files do not load in Octave).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zip=$(realpath "$1")
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dest="$work/un packed"
mkdir "$dest"
(cd "$dest" && cmake -E tar xf "$zip")
[ "$(ls -A "$dest" | wc -l)" -eq 1 ] || { echo "release: not one folder: $(ls -A "$dest")"; exit 1; }
folder="$dest/$(ls -A "$dest")"
status=0
for f in Contents.m INSTALL.txt LICENSE NEWS jacmex_build.m jacmex_selftest.m jacmex_threads.m sources.txt flags.txt \
         hostapi/mexapi.h examples/tour.m autodiff/fwdvalue.m examples/newton.m examples/bratu.m; do
    [ -f "$folder/$f" ] || { echo "release: no $f"; status=1; }
done
for name in $(sh "$here/pluginnames.sh"); do
    for f in $name.m $name.mexa64 $name.mexw64 help/$name.m host/$name.cpp; do
        [ -f "$folder/$f" ] || { echo "release: no $f"; status=1; }
    done
    if readelf -d "$folder/$name.mexa64" | grep -q 'R\(UN\)\?PATH'; then
        echo "release: $name.mexa64 carries a library search path"; status=1
    fi
done
# every source that sources.txt names is there
while read -r part path; do
    case $part in ''|'#'*) continue ;; esac
    [ -f "$folder/$path" ] || { echo "release: no $path, which sources.txt names"; status=1; }
done < "$folder/sources.txt"
if ! sed -n 2p "$folder/Contents.m" | grep -Eq '^% Version [0-9]+\.[0-9]+\.[0-9]+ [0-9]{2}-[A-Z][a-z]{2}-[0-9]{4}$'; then
    echo "release: Contents.m's second line is '$(sed -n 2p "$folder/Contents.m")'"; status=1
fi
[ $status -eq 0 ] || exit 1
sh "$here/checkexports.sh" "$folder" .mexa64
sh "$here/checkexports-windows.sh" "$folder"
# the stand-in's libraries found as MATLAB's own are, already there
LD_LIBRARY_PATH="$build/testhost" JAC_PLUGIN_DIR="$folder" "$build/tests/plugintests" --gtest_brief=1
cd "$work"
octave-cli --no-gui --norc --quiet --eval "
  addpath ('$folder');
  native = jacmex_build ();
  assert (native, fullfile ('$folder', 'plugins', 'octave'));
  ok = true;
  for f = {native, fullfile(fileparts (native), 'octave-mex')}
    addpath (f{1});
    assert (strcmp (fileparts (which ('jac_matvec')), f{1}));
    ok = jacmex_selftest () && ok;
    rmpath (f{1});
  endfor
  exit (! ok)" 2>&1 | grep -v "ignoring const execution_exception\|^compile \|^link \|^install "
echo "release: $(basename "$zip") as expected"
