#!/usr/bin/env bash
# Runs the benchmarks and writes their tables and plot under build/bench/:
# kernels.txt (C++: each kernel and plug-in, entries per second, ratio to a
# memcpy of the same bytes, Eigen as a peer) and octave.txt with octave.png
# (each plug-in, native at the default threads and at one, and MEX, against
# its built-in formulation and the floor; the previous release's native
# plug-ins in turns with today's, and a copy of the bytes a call must move;
# the native speed-up over one thread at 2 to 14 on the large shapes), and
# wholejac.txt (the whole Jacobian of models through the value type, on the
# plug-ins and on the host's algebra, against the hand-written one). The
# tables are written before the plot, which is skipped with a message if it
# cannot be drawn. Needs about 4 GB of memory and 6 minutes.
set -euo pipefail
# The previous release, timed in turns with today's: 1.1.0 as it stood before
# the threads.
previous=5b9d341
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/packages.sh"
ensurepackages cmake make g++ libgtest-dev libbenchmark-dev libeigen3-dev octave liboctave-dev
# gnuplot draws the plot, with a font it can render text in; Ghostscript makes the PNG
ensurepackages gnuplot-nox fonts-freefont-otf ghostscript
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DJAC_TESTS=ON >/dev/null
cmake --build "$root/build" -j "$jobs" >/dev/null
out="$root/build/bench"
mkdir -p "$out"
echo "== C++ benchmarks"
"$root/build/bench/kernelbench" --benchmark_min_time=0.2 | tee "$out/kernels.txt"
echo "== The previous release's native plug-ins ($previous)"
prev="$root/build/previous"
rm -rf "$prev/src"
mkdir -p "$prev/src"
git -C "$root" archive "$previous" | tar -x -C "$prev/src"
cmake -S "$prev/src" -B "$prev/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$prev/build" -j "$jobs" --target jac_rowscale_oct jac_transpose_oct jac_matvec_oct jac_lmatmul_oct >/dev/null
echo "== Octave benchmark"
version=$(sed -n 's/^project(jacmex VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
octave-cli --no-gui --norc --quiet --eval \
    "outdir = '$out'; mexdir = '$root/build/octave-mex'; version = '$version'; previousdir = '$prev/build/octave'; previous = '$previous'; addpath('$root/build/octave', '$out'); run('$root/bench/bench.m')" 2>&1 |
    grep -v "ignoring const execution_exception& while preparing to exit"
echo "== The whole Jacobian through the value type"
octave-cli --no-gui --norc --quiet --eval \
    "outdir = '$out'; addpath('$root/build/octave', '$root/autodiff'); run('$root/bench/wholejac.m')" 2>&1 |
    grep -v "ignoring const execution_exception& while preparing to exit"
