#!/usr/bin/env bash
# jacmex_build.m as a user runs it, in Octave: from a fresh copy of the
# project's files (tracked, or new and not ignored) in a folder whose path has
# a space, with no CMake that runs (as root, every cmake on the path is
# covered by an empty file in a mount namespace of its own). First its
# refusals: a compiler that does not run (noCompiler), a folder it cannot make
# (cannotWrite); the forms of its folder argument (tests/octave/folderforms.m);
# a build that leaves no work folder behind; then a build into the default folder, whose help headers are
# byte for byte what cmake/helpheader.cmake writes (a help line of awkward
# characters added to one help file); a rebuild into a folder whose path has a
# space while the first build's plug-ins are loaded from it; the exports of
# what it built, and the Octave tests of each plug-in and the refusal battery
# on both flavours; then a compile that fails (compileFailed), after which the
# files in the folder are as they were.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src="$work/source folder"
mkdir "$src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$src")
# A help line with what a C string, a CMake list or Octave's "..." would take
# apart: quotes, backslashes (one at the end), ';', an unmatched '[', '$', a
# tab, a carriage return and a character outside ASCII.
awkward=$(printf '%% "q" \\\\n \\\\ ; [ ${x} $y \t caf\xc3\xa9 \\\\\r')
sed -i "2a\\$(printf '%s' "$awkward" | sed 's/\\/\\\\/g')" "$src/help/jac_rowscale.m"
grep -q 'caf' "$src/help/jac_rowscale.m"
cd "$work"
: > "$work/nocmake"
: > "$work/a file"
# A compiler that answers --version and compiles nothing, so that a build
# stops (compileFailed) once it has made its folders.
printf '#!/bin/sh\n[ "$1" = --version ] && exit 0\necho "the stand-in compiles nothing" >&2\nexit 1\n' > "$work/nocompile"
chmod +x "$work/nocompile"
# This test's own temporary folder, where jacmex_build makes its work folder.
mkdir "$work/tmp"
export TMPDIR="$work/tmp"
hide=""
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    for c in $(which -a cmake | sort -u); do hide="$hide mount --bind '$work/nocmake' '$c';"; done
else
    echo "buildscripttest: not root, so CMake stays on the path" >&2
fi
unshare_or_not() { if [ -n "$hide" ]; then unshare -m sh -c "$hide exec \"\$@\"" sh "$@"; else "$@"; fi; }
unshare_or_not octave-cli --no-gui --norc --quiet --eval "
  if ($([ -n "$hide" ] && echo true || echo false))
    assert (system ('cmake --version >/dev/null 2>&1') != 0, 'cmake still runs');
  endif
  addpath ('$src');
  function expecterror (id, varargin)
    try
      jacmex_build (varargin{:});
    catch err
      assert (err.identifier, id);
      printf ('refused as expected: %s\n', err.message);
      return;
    end_try_catch
    error ('jacmex_build did not stop with %s', id);
  endfunction
  setenv ('CXX', '/nonexistent/g++');
  expecterror ('jacmex:build:noCompiler', tempname ());
  unsetenv ('CXX');
  expecterror ('jacmex:build:cannotWrite', '$work/a file/plugins');
  addpath ('$src/tests/octave');
  setenv ('CXX', '$work/nocompile');
  folderforms (@jacmex_build, 'jacmex:build:compileFailed', {'octave', 'octave-mex'}, '$src/plugins', '$work/forms');
  unsetenv ('CXX');
  function names = tempfiles ()
    found = dir (getenv ('TMPDIR'));
    names = sort ({found.name});
  endfunction
  native = jacmex_build ([], struct ('work', '$work/kept'));
  assert (native, '$src/plugins/octave');
  addpath (native);
  jac_matvec (sparse (1), 1);  % loaded, and replaced by the rebuild
  before = tempfiles ();
  again = jacmex_build ('$src/plugins');
  assert (tempfiles (), before, 'a good build left its work folder');
  assert (again, native);
  assert (full (jac_matvec (sparse ([1 0; 2 5; 0 6; 3 0; 0 7; 4 0]), [10; 20; 30])), [10 330; 200 50]);
  rmpath (native);
  spaced = jacmex_build ('$work/out put');
  folders = {native, fullfile(fileparts (native), 'octave-mex'), spaced, fullfile(fileparts (spaced), 'octave-mex')};
  total = 0; passed = 0;
  for folder = folders
    addpath (folder{1});
    assert (strcmp (fileparts (which ('jac_matvec')), folder{1}));
    assert (fileread (fullfile (folder{1}, 'jacmex_notbuilt.m')), fileread ('$src/help/jacmex_notbuilt.m'));
    for f = dir ('$src/autodiff/*.m').'  % the value type beside the plug-ins
      assert (fileread (fullfile (folder{1}, f.name)), fileread (fullfile (f.folder, f.name)));
    endfor
    for name = [strrep(pluginnames (), 'jac_', ''), {'refusal'}]
      [n, nmax] = test (['$src/tests/octave/' name{1} '_tests.m'], 'quiet');
      passed += n; total += nmax;
    endfor
    rmpath (folder{1});
  endfor
  printf ('%d of %d passed\n', passed, total);
  exit (passed != total || total == 0)" 2>&1 | grep -v "ignoring const execution_exception"
for dir in "$src/plugins" "$work/out put"; do
    sh "$root/tests/checkexports.sh" "$dir/octave" .oct
    sh "$root/tests/checkexports.sh" "$dir/octave-mex" .mex
done
# A compile that fails (an #error put into one plug-in's entry file, so that
# the others build): jacmex:build:compileFailed naming the file and the
# compiler's words, and the files in the folder, replaced first by markers
# that no build makes, as they were, and no work folder is left behind.
for f in "$work/out put"/octave*/jac_*; do printf 'the old %s\n' "$(basename "$f")" > "$f"; done
before=$(cat "$work/out put"/octave*/jac_* | cksum)
echo '#error broken by the test' >> "$src/host/jac_lmatmul.cpp"
octave-cli --no-gui --norc --quiet --eval "
  addpath ('$src');
  before = dir (getenv ('TMPDIR'));
  try
    jacmex_build ('$work/out put');
    error ('jacmex_build did not stop on a failed compile');
  catch err
    assert (numel (dir (getenv ('TMPDIR'))), numel (before), 'a failed build left its work folder');
    assert (err.identifier, 'jacmex:build:compileFailed');
    assert (! isempty (strfind (err.message, 'host/jac_lmatmul.cpp')), err.message);
    assert (! isempty (strfind (err.message, 'broken by the test')), err.message);
    printf ('refused as expected: %s\n', err.message);
  end_try_catch" 2>&1 | grep -v "ignoring const execution_exception\|^compile \|^link "
[ "$(cat "$work/out put"/octave*/jac_* | cksum)" = "$before" ] || { echo "a failed build changed the plug-ins"; exit 1; }
[ -z "$(ls -A "$work/out put"/octave* | grep '\.tmp$' || true)" ] || { echo "a failed build left temporary files"; exit 1; }
# The help headers jacmex_build wrote, against cmake/helpheader.cmake's.
for name in $(sh "$root/tests/pluginnames.sh"); do
    cmake -DHELP="$src/help/$name.m" -DOUT="$work/$name.cmake.h" -P "$root/cmake/helpheader.cmake"
    cmp "$work/kept/native/${name}_help.h" "$work/$name.cmake.h"
done
grep -q 'caf' "$work/jac_rowscale.cmake.h"
echo "help headers: byte for byte as CMake writes them"
