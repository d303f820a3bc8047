#!/usr/bin/env bash
# jacmex_build.m as a user runs it: in a fresh copy of the project's files
# (tracked, or new and not ignored), in Octave, with no CMake that runs (as
# root, every cmake on the path is covered by an empty file in a mount
# namespace of its own), after it has refused to build with a compiler that
# does not run; then the Octave tests of each plug-in and the refusal battery
# on what it built, the native plug-ins and the MEX ones.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$work/src")
cd "$work"
: > "$work/nocmake"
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
  addpath ('$work/src');
  setenv ('CXX', '/nonexistent/g++');
  try
    jacmex_build (tempname ());
    error ('jacmex_build did not stop without a compiler');
  catch err
    assert (err.identifier, 'jacmex:build:noCompiler');
  end_try_catch
  unsetenv ('CXX');
  native = jacmex_build ();
  addpath ('$work/src/tests/octave');
  total = 0; passed = 0;
  for folder = {native, fullfile(fileparts (native), 'octave-mex')}
    addpath (folder{1});
    assert (strcmp (fileparts (which ('jac_matvec')), folder{1}));
    for name = {'rowscale', 'transpose', 'matvec', 'lmatmul', 'refusal'}
      [n, nmax] = test (['$work/src/tests/octave/' name{1} '_tests.m'], 'quiet');
      passed += n; total += nmax;
    endfor
    rmpath (folder{1});
  endfor
  printf ('%d of %d passed\n', passed, total);
  exit (passed != total || total == 0)" 2>&1 | grep -v "ignoring const execution_exception"
