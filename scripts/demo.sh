#!/usr/bin/env bash
# Builds the Octave plug-ins and runs examples/tour.m in Octave.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/packages.sh"
ensurepackages cmake make g++ octave liboctave-dev
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$jobs" >/dev/null
# Octave 7 prints a notice about an exception at exit once a MEX file has
# been loaded; it is not ours and not an error, so it is left out.
octave-cli --no-gui --norc --quiet --eval \
    "addpath('$root/build/octave'); run('$root/examples/tour.m')" 2>&1 |
    grep -v "ignoring const execution_exception& while preparing to exit"
