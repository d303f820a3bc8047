#!/usr/bin/env bash
# Installs the Octave package build/jacmex-<version>.tar.gz into a temporary
# prefix in a fresh Octave, loads it, checks its help, and runs `pkg test`
# in a temporary folder. Octave's pkg test exits 0 even when a test fails,
# so its summary is read: no failure and at least one pass.
set -euo pipefail
tarball=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
octave-cli --no-gui --norc --quiet --eval "
  pkg prefix '$work/pkg' '$work/arch';
  pkg local_list '$work/octave_packages';
  pkg install '$tarball';
  pkg load jacmex;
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
echo "package test: $passes passed, 0 failed"
