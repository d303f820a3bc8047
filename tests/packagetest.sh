#!/usr/bin/env bash
# Installs the Octave package build/jacmex-<version>.tar.gz into a temporary
# prefix in a fresh Octave, loads it, checks its version (the name's) and
# that the value type came with it, checks its help, runs `pkg test` in a
# temporary folder (every installed file with tests among those it ran), and
# checks the exports of the .oct files it built. Octave's pkg test exits 0 even when a test fails,
# so its summary is read: no failure and at least one pass.
#
# Nothing is written outside the temporary folder, as root or not: the
# install is local, both package lists and the home folder are temporary,
# and the system's and the user's package lists are compared afterwards.
set -euo pipefail
tarball=$(realpath "$1")
version=$(basename "$tarball" | sed -n 's/^jacmex-\([0-9][0-9.]*\)\.tar\.gz$/\1/p')
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The lists a default install would write: the system's and the user's.
lists=$(octave-cli --no-gui --norc --quiet --eval "disp (pkg ('global_list')); disp (pkg ('local_list'))" 2>/dev/null |
    grep -v "ignoring const execution_exception")
fingerprint() {
    for f in $lists; do
        if [ -e "$f" ]; then printf '%s %s\n' "$f" "$(cksum < "$f")"; else printf '%s absent\n' "$f"; fi
    done
}
before=$(fingerprint)
mkdir "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
octave-cli --no-gui --norc --quiet --eval "
  pkg prefix '$work/pkg' '$work/arch';
  pkg local_list '$work/octave_packages';
  pkg global_list '$work/global_packages';
  pkg install -local '$tarball';
  pkg load jacmex;
  desc = pkg ('describe', 'jacmex');
  assert (desc{1}.version, '$version');
  if (isempty (strfind (which ('fwdvalue'), '$work/pkg')))
    error ('the package did not install the value type: fwdvalue is %s', which ('fwdvalue'));
  endif
  [~, ~, ext] = fileparts (which ('jac_matvec'));
  if (! strcmp (ext, '.oct'))
    error ('the package installed jac_matvec as %s, not as an .oct file', which ('jac_matvec'));
  endif
  text = evalc ('help jac_matvec');
  if (isempty (strfind (text, 'Derivative matrix of a matrix value times a constant vector')))
    error ('help jac_matvec does not show its help: %s', text);
  endif
  C = jac_matvec (sparse ([1 0; 2 5; 0 6; 3 0; 0 7; 4 0]), [10; 20; 30]);
  assert (full (C), [10 330; 200 50]);
  pkg test jacmex" 2>&1 | grep -v "ignoring const execution_exception& while preparing to exit" | tee "$work/log"
# The summary names the passes and, when there are any, the failures.
passes=$(sed -n 's/^ *PASS *\([0-9][0-9]*\).*/\1/p' "$work/log" | tail -1)
fails=$(sed -n 's/^ *FAIL *\([0-9][0-9]*\).*/\1/p' "$work/log" | tail -1)
if [ -z "$passes" ] || [ "$passes" -eq 0 ] || [ "${fails:-0}" -ne 0 ]; then
    echo "package test: ${passes:-no} passes, ${fails:-0} failures" >&2
    exit 1
fi
# Every installed file that holds tests (the help files, the value type's
# files) was tested.
for f in $(grep -rl '^%!' "$work/pkg" "$work/arch" --include='*.m'); do
    grep -q "$(basename "$f")" "$work/fntests.log" || { echo "package test: pkg test did not run $f" >&2; exit 1; }
done
# The installed .oct files export only Octave's entry points.
octfile=$(find "$work/pkg" "$work/arch" -name jac_matvec.oct | head -1)
[ -n "$octfile" ] || { echo "package test: no jac_matvec.oct installed" >&2; exit 1; }
sh "$here/checkexports.sh" "$(dirname "$octfile")" .oct
after=$(fingerprint)
if [ "$before" != "$after" ]; then
    printf 'package test: a package list outside the test changed\nbefore:\n%s\nafter:\n%s\n' "$before" "$after" >&2
    exit 1
fi
echo "package test: $passes passed, 0 failed"
