% The Octave benchmark: each plug-in, native (.oct) and MEX, next to its
% built-in formulation and to the floor (jac_floor, a MEX file that costs only
% what the host's handling of the same inputs and an output of the same size
% and count costs), on the same inputs, median of several runs; the native
% plug-in at the default threads and at one. In a second table, on the same
% inputs, the previous release's native plug-ins (previousdir, built from
% the commit previous) in turns with today's, at the default threads and at
% one, and, for the plug-ins whose work is moving bytes, the second floor
% (jac_bytefloor): a copy of the bytes the call must read and write, on the
% threads and on one. Then the native plug-ins' speed-up over one thread at
% 2, 4, 8 and 14 on the large shapes. Writes the tables and a plot (log-log
% times, the speed-ups, and the machine, date and version) to outdir. mexdir
% is the folder of the MEX plug-ins, version the plug-ins' version.
%
%   octave-cli --eval "outdir = 'build/bench'; mexdir = 'build/octave-mex'; version = '1.6.0';
%                      previousdir = 'build/previous/build/octave'; previous = '5b9d341';
%                      addpath('build/octave', 'build/bench'); run('bench/bench.m')"

1;  % a script file

% f called 1000 times; the result of the last call.
function C = repeat (f)
  for k = 1:1000
    C = f ();
  endfor
endfunction

% The plug-ins' thread setting for what f does; the default where threads is
% "".
% The native plug-ins on the path from here on: today's, or the previous
% release's (in previousfolder) where previous is true. An .oct file stays
% loaded while a handle holds it, and its namesake in another folder is then
% never called; and a file looked up while another of the four is still
% loaded can leave a file of the other side loaded. So the handles in native
% are dropped, the folder changed, all four functions cleared before any is
% looked up anew, and the files mapped into the process checked.
function loadside (previous)
  global native previousfolder
  native = [];
  onpath = any (strcmp (previousfolder, strsplit (path (), pathsep ())));
  if (previous && ! onpath)
    addpath (previousfolder);
  elseif (! previous && onpath)
    rmpath (previousfolder);
  endif
  names = {"rowscale", "transpose", "matvec", "lmatmul"};
  for k = 1:4
    clear ("-f", ["jac_" names{k}]);
  endfor
  for k = 1:4
    native.(names{k}) = str2func (["jac_" names{k}]);
  endfor
  fid = fopen ("/proc/self/maps");  % where there is one
  if (fid >= 0)
    mapped = unique (regexp (fread (fid, Inf, "*char")', '/\S*/jac_\w+\.oct', "match"));
    fclose (fid);
    inprevious = strncmp (mapped, [previousfolder "/"], numel (previousfolder) + 1);
    if (numel (mapped) > 4 || any (inprevious != previous))
      error ("bench: the plug-ins loaded are not those asked for: %s", strjoin (mapped, ", "));
    endif
  endif
endfunction

% Median times of f () run reps times in turns with today's and the previous
% release's plug-ins, each at the default threads and at one, a side's
% first call after loading it untimed, the two sides taking turns at going
% first: today's at the default (tp) and at one (t1), the previous release's
% at the default (qp) and at one (q1). A timed one-thread call follows an
% untimed one: after a threaded call (the previous release's default is one
% thread) the blocks the allocator hands back made today's one-thread
% jac_matvec 1.2 to 1.4 times as long.
function [tp, t1, qp, q1] = inturns (plug, reps)
  global native
  t = zeros (reps, 4);
  for k = 1:reps
    for side = mod (k + (0:1), 2)  % today's first in odd turns, the previous release's in even ones
      loadside (side == 1);
      plug (native);
      t(k, 2 * side + 1) = withthreads ("", @() mediantime (@() plug (native), 1));
      withthreads ("1", @() plug (native));
      t(k, 2 * side + 2) = withthreads ("1", @() mediantime (@() plug (native), 1));
    endfor
  endfor
  loadside (false);
  t = median (t, 1);
  tp = t(1); t1 = t(2); qp = t(3); q1 = t(4);
endfunction

% The floor's median time for inputs a and b and an output like C, calls
% times within one call where calls > 1.
function tf = floortime (a, b, C, calls, reps)
  floor1 = @() jac_floor (a, b, rows (C), columns (C), nnz (C));
  if (calls > 1)
    tf = mediantime (@() repeat (floor1), reps);
  else
    tf = mediantime (floor1, reps);
  endif
endfunction

% One row of the tables: times of the native plug-in at the default threads
% and at one, the previous release's at both, the MEX one, the built-in and
% the floor on one input; calls > 1 times the floors as many times, for a
% plug-in called that often. plug takes the set of plug-ins. Where moved is
% {J, operand}, the bytes the call must move, J's rows and values and the
% operand read and the output written, are copied as the second floor on the
% threads a call of that work gets and on one, calls times within one call of
% the copy, so that the host's cost of a call stays out of it.
function row = measure (name, n, plug, builtin, a, b, calls = 1, moved = {})
  global native viamex
  C = plug (native);
  reps = 3 + 2 * (nnz (C) < 2e6);
  [tp, t1, qp, q1] = inturns (plug, reps);
  tm = mediantime (@() plug (viamex), reps);
  tb = mediantime (builtin, reps);
  tf = floortime (a, b, C, calls, reps);
  bytes = NaN; cp = NaN; c1 = NaN;
  if (! isempty (moved))
    [J, operand] = moved{:};
    readbytes = 16 * nnz (J) + sizeof (operand);
    bytes = readbytes + sizeof (C);
    copy = @() jac_bytefloor (readbytes, sizeof (C), max (nnz (J), nnz (C)), calls);
    cp = withthreads ("", @() mediantime (copy, reps));
    c1 = withthreads ("1", @() mediantime (copy, reps));
  endif
  row = struct ("name", name, "n", n, "plugin", tp, "one", t1, "mex", tm, "builtin", tb, "floor", tf, ...
                "previous", qp, "previousone", q1, "bytes", bytes, "copy", cp, "copyone", c1);
  printf ("%s", rowtext (row));
  fflush (stdout);
endfunction

function t = rowtext (r)
  t = sprintf ("%-34s %9d %9.4f %9.4f %9.4f %9.4f %9.4f %8.1fx %6.2f %8.1fx %6.2f %8.1fx %6.2f\n", r.name, r.n, ...
               r.plugin, r.one, r.mex, r.builtin, r.floor, r.builtin / r.plugin, r.plugin / r.floor, ...
               r.builtin / r.one, r.one / r.floor, r.builtin / r.mex, r.mex / r.floor);
endfunction

% A row of the second table: the previous release's times and today's speed
% over its, then the bytes the call must move (MB), the copy's times and
% today's time as a multiple of the copy's; "-" where a plug-in's work is not
% its bytes.
function t = turntext (r)
  copy = sprintf ("%9s %9s %9s %9s %10s", "-", "-", "-", "-", "-");
  if (! isnan (r.bytes))
    copy = sprintf ("%9.3g %9.4f %9.4f %9.2f %10.2f", r.bytes / 1e6, r.copy, r.copyone, r.plugin / r.copy, ...
                    r.one / r.copyone);
  endif
  t = sprintf ("%-34s %9d %9.4f %9.4f %8.2fx %8.2fx %s\n", r.name, r.n, r.previous, r.previousone, ...
               r.previous / r.plugin, r.previousone / r.one, copy);
endfunction

function p = transposed (d, a)
  p = reshape (reshape (1:d*a, d, a).', [], 1);
endfunction

if (! exist ("outdir", "var"))
  outdir = ".";
endif
if (! exist ("previousdir", "var") || ! exist ("previous", "var"))
  error ("bench: previousdir and previous name the previous release's plug-ins (scripts/bench.sh builds them)");
endif
% The two flavours: the native plug-ins on the path, the MEX ones copied
% under other names (an .oct file and a .mex file of one name shadow).
global native viamex previousfolder
previousfolder = canonicalize_file_name (previousdir);
names = {"rowscale", "transpose", "matvec", "lmatmul"};
mexcopy = tempname ();
mkdir (mexcopy);
for k = 1:4
  copyfile (fullfile (mexdir, ["jac_" names{k} ".mex"]), fullfile (mexcopy, ["mex_jac_" names{k} ".mex"]));
  native.(names{k}) = str2func (["jac_" names{k}]);
endfor
addpath (mexcopy);
for k = 1:4
  viamex.(names{k}) = str2func (["mex_jac_" names{k}]);
endfor
rand ("seed", 1); randn ("seed", 1);
header = sprintf ("%-34s %9s %9s %9s %9s %9s %9s %9s %6s %9s %6s %9s %6s\n", "case", "n", "native", "1 thread", ...
                  "mex", "built-in", "floor", "native", "/floor", "1 thread", "/floor", "mex", "/floor");
printf ("%s", header);
rows = {};

% Typical derivative matrices: n by n, about 5 entries a column.
sizes = [100 173 316 548 1000];
for d = sizes
  n = d * d;
  J = sprandn (n, n, 5 / n);
  v = randn (n, 1); vs = sprandn (n, 1, 0.2); vl = rand (n, 1) < 0.5;
  x = randn (d, 1); xs = sprandn (d, 1, 0.5);
  rows{end+1} = measure ("rowscale, dense v", n, @(P) P.rowscale (v, J), @() spdiags (v, 0, n, n) * J, v, J, 1, {J, v});
  rows{end+1} = measure ("rowscale, sparse v", n, @(P) P.rowscale (vs, J), ...
                         @() spdiags (full (vs), 0, n, n) * J, vs, J, 1, {J, vs});
  rows{end+1} = measure ("rowscale, logical v", n, @(P) P.rowscale (vl, J), ...
                         @() spdiags (double (vl), 0, n, n) * J, vl, J, 1, ...
                         {J, vl});
  p = transposed (d, d);
  rows{end+1} = measure ("transpose", n, @(P) P.transpose (J, d), @() J(p, :), J, d, 1, {J, d});
  rows{end+1} = measure ("matvec, dense x", n, @(P) P.matvec (J, x), @() kron (x.', speye (d)) * J, J, x, 1, {J, x});
  rows{end+1} = measure ("matvec, sparse x", n, @(P) P.matvec (J, xs), @() kron (xs.', speye (d)) * J, J, xs, 1, ...
                         {J, xs});
  if (d <= 1000)
    A = sprandn (d, d, 0.01);
    rows{end+1} = measure ("lmatmul", n, @(P) P.lmatmul (A, J), @() kron (speye (d), A) * J(p, :), A, J);
  endif
endfor

% The shapes of real derivative computations, on a 1000-by-1000 grid: the
% derivative matrix of a 5-point stencil (1e6 unknowns), the identity of an
% independent matrix value, a tridiagonal A and a random A of 2%.
d = 1000; n = d * d;
e = ones (d, 1); T = spdiags ([-e 2*e -e], -1:1, d, d);
S = kron (speye (d), T) + kron (T, speye (d));           % the stencil's derivative matrix
v = randn (n, 1); x = randn (d, 1); p = transposed (d, d);
rows{end+1} = measure ("rowscale, stencil", n, @(P) P.rowscale (v, S), @() spdiags (v, 0, n, n) * S, v, S, 1, ...
                       {S, v});
rows{end+1} = measure ("transpose, stencil", n, @(P) P.transpose (S, d), @() S(p, :), S, d, 1, {S, d});
rows{end+1} = measure ("matvec, stencil", n, @(P) P.matvec (S, x), @() kron (x.', speye (d)) * S, S, x, 1, ...
                       {S, x});
I = speye (n);
rows{end+1} = measure ("lmatmul, tridiagonal, identity", n, @(P) P.lmatmul (T, I), ...
                       @() kron (speye (d), T) * I(p, :), T, I);
A = sprandn (300, 400, 0.02); J = sprandn (4e5, 5e5, 8 / 4e5); q = transposed (1000, 400);
rows{end+1} = measure ("lmatmul, 2% A, 5e5 cols", 4e5, @(P) P.lmatmul (A, J), ...
                       @() kron (speye (1000), A) * J(q, :), A, J);
J = sprandn (n, 60, 1e4 / n);
rows{end+1} = measure ("transpose, 60 cols of 1e4", n, @(P) P.transpose (J, d), @() J(p, :), J, d);

% More shapes of real derivative computations: a 3-D 7-point stencil on a
% 100-cubed grid, a 10% A, the transpose of a 2-row and of an 800-by-500
% matrix value, and the product an AD type forms most: a constant sparse A
% (the 2-D stencil operator) times a vector value (Nx = 1: plain A*J).
d3 = 100; n3 = d3^3; e3 = ones (d3, 1); T3 = spdiags ([-e3 2*e3 -e3], -1:1, d3, d3); I3 = speye (d3);
S3 = kron (kron (I3, I3), T3) + kron (kron (I3, T3), I3) + kron (kron (T3, I3), I3);
v3 = randn (n3, 1); x3 = randn (d3, 1);
rows{end+1} = measure ("rowscale, 3-D stencil", n3, @(P) P.rowscale (v3, S3), @() spdiags (v3, 0, n3, n3) * S3, v3, S3, ...
                       1, {S3, v3});
rows{end+1} = measure ("matvec, 3-D stencil", n3, @(P) P.matvec (S3, x3), @() kron (x3.', speye (n3 / d3)) * S3, S3, x3, ...
                       1, {S3, x3});
A = sprandn (1000, 1000, 0.1); J = sprandn (1e5, 1e4, 5 / 1e5); q = transposed (100, 1000);
rows{end+1} = measure ("lmatmul, 10% A", 1e5, @(P) P.lmatmul (A, J), @() kron (speye (100), A) * J(q, :), A, J);
J = sprandn (2e6, 1e5, 5 / 2e6); q = transposed (2, 1e6);
rows{end+1} = measure ("transpose, 2-row value", 2e6, @(P) P.transpose (J, 2), @() J(q, :), J, 2, 1, {J, 2});
J = sprandn (4e5, 4e5, 5 / 4e5); q = transposed (800, 500);
rows{end+1} = measure ("transpose, 800-by-500 value", 4e5, @(P) P.transpose (J, 800), @() J(q, :), J, 800, 1, {J, 800});
rows{end+1} = measure ("lmatmul, stencil A times I, Nx = 1", n, @(P) P.lmatmul (S, I), @() S * I, S, I);

% Many small calls: a 100-element model (a 10-by-10 matrix value) called
% 1000 times.
J = sprandn (100, 100, 0.05) + speye (100); v = randn (100, 1); x = randn (10, 1); A = sprandn (10, 10, 0.3);
p = transposed (10, 10);
rows{end+1} = measure ("1000 small calls, rowscale", 100, @(P) repeat (@() P.rowscale (v, J)), ...
                       @() repeat (@() spdiags (v, 0, 100, 100) * J), v, J, 1000, {J, v});
rows{end+1} = measure ("1000 small calls, transpose", 100, @(P) repeat (@() P.transpose (J, 10)), ...
                       @() repeat (@() J(p, :)), J, 10, 1000, {J, 10});
rows{end+1} = measure ("1000 small calls, matvec", 100, @(P) repeat (@() P.matvec (J, x)), ...
                       @() repeat (@() kron (x.', speye (10)) * J), J, x, 1000, {J, x});
rows{end+1} = measure ("1000 small calls, lmatmul", 100, @(P) repeat (@() P.lmatmul (A, J)), ...
                       @() repeat (@() kron (speye (10), A) * J(p, :)), A, J, 1000);

% Broadcast: a scalar value times a 1000-element vector.
J = sprandn (1, 1e4, 1); v = randn (1000, 1);
rows{end+1} = measure ("rowscale, broadcast", 1e4, @(P) P.rowscale (v, J), @() sparse (v) * J, v, J, 1, {J, v});

% A sparse v against a J of many columns.
J = sprandn (4e5, 5e5, 5 / 4e5); vs = sprandn (4e5, 1, 0.2);
rows{end+1} = measure ("rowscale, sparse v, 5e5 cols", 4e5, @(P) P.rowscale (vs, J), ...
                       @() spdiags (full (vs), 0, 4e5, 4e5) * J, vs, J, 1, ...
                       {J, vs});

% Long columns: 100 columns of 1e4 to 1e5 entries.
d = 1000; n = d * d;
J = sprandn (n, 100, 0.05);
x = randn (d, 1); A = sprandn (d, d, 0.01); p = transposed (d, d);
rows{end+1} = measure ("transpose, long columns", n, @(P) P.transpose (J, d), @() J(p, :), J, d);
rows{end+1} = measure ("matvec, long columns", n, @(P) P.matvec (J, x), @() kron (x.', speye (d)) * J, J, x, 1, ...
                       {J, x});
J = sprandn (n, 100, 0.01);
rows{end+1} = measure ("lmatmul, long columns", n, @(P) P.lmatmul (A, J), @() kron (speye (d), A) * J(p, :), A, J);

% Adversarial orders: weighted rows that interleave or descend across the
% blocks of x, and products that arrive in descending output rows.
b = 160000;
J = sparse ([1:2:b, b + (2:2:b)], 1, 1, 2 * b, 1); x = [1; 2];
rows{end+1} = measure ("matvec, interleaving rows", 2 * b, @(P) P.matvec (J, x), ...
                       @() kron (x.', speye (b)) * J, J, x, 1, {J, x});
b = 100000; blocks = 1000; per = b / blocks;
r = zeros (b, 1);
for k = 0:blocks-1
  r(k*per + (1:per)) = k * b + (blocks - 1 - k) * per + (1:per);
endfor
J = sparse (r, 1, 1, b * blocks, 1); x = randn (blocks, 1);
rows{end+1} = measure ("matvec, descending rows", b * blocks, @(P) P.matvec (J, x), ...
                       @() kron (x.', speye (b)) * J, J, x, 1, {J, x});
na = 100000;
A = sparse (na:-1:1, 1:na, 1, na, na); J = sparse ((1:na)', 1, 1, na, 1);
rows{end+1} = measure ("lmatmul, descending rows", na, @(P) P.lmatmul (A, J), @() A * J, A, J);

% Plug-ins the previous release does not have, after every call that loads
% a side (once loaded, their .oct files stay mapped): today's native plug-in
% at the default threads and at one, the MEX one, the built-in and the floor.
function row = measurenew (name, n, native, viamex, builtin, a, b, calls = 1)
  C = native ();
  reps = 3 + 2 * (nnz (C) < 2e6);
  tp = withthreads ("", @() mediantime (native, reps));
  t1 = withthreads ("1", @() mediantime (native, reps));
  tf = floortime (a, b, C, calls, reps);
  row = struct ("name", name, "n", n, "plugin", tp, "one", t1, "mex", mediantime (viamex, reps), ...
                "builtin", mediantime (builtin, reps), "floor", tf, "previous", NaN, "previousone", NaN, ...
                "bytes", NaN, "copy", NaN, "copyone", NaN);
  printf ("%s", rowtext (row));
  fflush (stdout);
endfunction
copyfile (fullfile (mexdir, "jac_rows.mex"), fullfile (mexcopy, "mex_jac_rows.mex"));
rehash ();
% Row gathers J(p, :) of a 1e6-by-1e6 J: a slice, a permutation, the
% neighbours above on a 1000-by-1000 grid (a stencil's shifted slice), and
% 1000 small calls on a 100-element value.
d = 1000; n = d * d;
J = sprandn (n, n, 5 / n) + speye (n);
places = reshape (1:n, d, d);
for gather = {{"rows, slice 2:end-1", 2:n-1}, {"rows, permutation", randperm(n)}, ...
              {"rows, stencil's shifted slice", reshape(places(2:end, :), [], 1)}}
  p = gather{1}{2};
  rows{end+1} = measurenew (gather{1}{1}, n, @() jac_rows (J, p), @() mex_jac_rows (J, p), @() J(p, :), J, p);
endfor
J = sprandn (100, 100, 0.05) + speye (100); p = 2:99;
rows{end+1} = measurenew ("1000 small calls, rows", 100, @() repeat (@() jac_rows (J, p)), ...
                          @() repeat (@() mex_jac_rows (J, p)), @() repeat (@() J(p, :)), J, p, 1000);

% The previous release against today's, in turns, and the bytes each call
% must move against a copy of them, row by row.
turnheader = sprintf (["The previous release (%s) in turns with today's: its times and today's speed over " ...
                       "its; the bytes a call must move, a copy of them, and today's time over the copy's\n" ...
                       "%-34s %9s %9s %9s %9s %9s %9s %9s %9s %9s %10s\n"], previous, "case", "n", previous, ...
                      "1 thread", "today", "1 thread", "MB moved", "copy", "1 thread", "/copy", "1 thr/copy");
printf ("\n%s", turnheader);
for k = 1:numel (rows)
  if (! isnan (rows{k}.previous))    % the plug-ins the previous release has
    printf ("%s", turntext (rows{k}));
  endif
endfor

% jac_sum, which the previous release lacks, against the host's own sum and
% product rule, on the stencil's two halves (two patterns) and on the stencil
% with values of its own (one pattern, the common case in the value type).
copyfile (fullfile (mexdir, "jac_sum.mex"), fullfile (mexcopy, "mex_jac_sum.mex"));
rehash ();
d = 1000; n = d * d; rand ("seed", 3); randn ("seed", 3);
K1 = kron (speye (d), T); K2 = kron (T, speye (d));
[i, j] = find (S); S2 = sparse (i, j, randn (size (i)), n, n);
v = randn (n, 1); w = randn (n, 1); D = @(v) spdiags (v, 0, n, n);
J = sprandn (4e5, 5e5, 8 / 4e5); J2 = sprandn (4e5, 5e5, 8 / 4e5);
sums = {{"sum, stencil halves", @(f) f(K1, K2), @() K1 + K2, K1, K2}, ...
        {"sum, one pattern", @(f) f(S, S2), @() S + S2, S, S2}, ...
        {"difference, one pattern", @(f) f(S, S2, 1, -1), @() S - S2, S, S2}, ...
        {"product rule, stencil halves", @(f) f(K1, K2, v, w), @() D(v) * K1 + D(w) * K2, K1, K2}, ...
        {"product rule, one pattern", @(f) f(S, S2, v, w), @() D(v) * S + D(w) * S2, S, S2}, ...
        {"sum, random, 5e5 cols", @(f) f(J, J2), @() J + J2, J, J2}};
sumrows = {};
printf ("\n");
for k = 1:numel (sums)
  [name, call, builtin, a, b] = sums{k}{:};
  sumrows{end+1} = measurenew (name, n, @() call (@jac_sum), @() call (@mex_jac_sum), builtin, a, b);
endfor

% jac_stack, which the previous release lacks: two parts end to end against
% Octave's vertcat, and three rows of 1e5 cells interleaved (the derivative
% of [r1; r2; r3] for row vectors) against vertcat and the jac_transpose
% that the value type used before.
copyfile (fullfile (mexdir, "jac_stack.mex"), fullfile (mexcopy, "mex_jac_stack.mex"));
rehash ();
rand ("seed", 4); randn ("seed", 4);
J = sprandn (4e5, 5e5, 8 / 4e5); J2 = sprandn (4e5, 5e5, 8 / 4e5);
c = 1e5; R = sprandn (c, 3 * c, 2 / c); R2 = sprandn (c, 3 * c, 2 / c); R3 = sprandn (c, 3 * c, 2 / c);
sumrows{end+1} = measurenew ("stack, two parts end to end", 4e5, @() jac_stack ([4e5 4e5], J, J2), ...
                             @() mex_jac_stack ([4e5 4e5], J, J2), @() [J; J2], J, J2);
sumrows{end+1} = measurenew ("stack, three rows interleaved", c, @() jac_stack ([1 1 1], R, R2, R3), ...
                             @() mex_jac_stack ([1 1 1], R, R2, R3), @() jac_transpose ([R; R2; R3], c), R, R2);

% The speed-up over one thread of the native plug-ins on the large shapes.
threadcounts = [1 2 4 8 14];
d = 1000; n = d * d; rand ("seed", 2); randn ("seed", 2);
J = sprandn (n, n, 5 / n); v = randn (n, 1); x = randn (d, 1); A = sprandn (d, d, 0.01);
scaled = {{"rowscale, dense v", @() jac_rowscale(v, J)}, {"rowscale, stencil", @() jac_rowscale(v, S)}, ...
          {"transpose", @() jac_transpose(J, d)}, {"transpose, stencil", @() jac_transpose(S, d)}, ...
          {"matvec, dense x", @() jac_matvec(J, x)}, {"matvec, stencil", @() jac_matvec(S, x)}, ...
          {"matvec, 3-D stencil", @() jac_matvec(S3, x3)}, {"lmatmul", @() jac_lmatmul(A, J)}, ...
          {"lmatmul, stencil A times I, Nx = 1", @() jac_lmatmul(S, I)}};
speedheader = sprintf ("%-34s %9s%s\n", "native, speed-up over one thread", "1 thread", ...
                       sprintf ("%8d", threadcounts(2:end)));
printf ("\n%s", speedheader);
speedups = zeros (numel (scaled), numel (threadcounts));
speedrows = {};
for k = 1:numel (scaled)
  f = scaled{k}{2};
  f ();
  for c = 1:numel (threadcounts)
    speedups(k, c) = withthreads (sprintf ("%d", threadcounts(c)), @() mediantime (f, 5));
  endfor
  speedrows{k} = sprintf ("%-34s %9.4f%s\n", scaled{k}{1}, speedups(k, 1), ...
                          sprintf ("%7.2fx", speedups(k, 1) ./ speedups(k, 2:end)));
  printf ("%s", speedrows{k});
  fflush (stdout);
endfor

% The derivatives of A*X and X*B read in the matrix value's own column-major
% order: jac_matmul and jac_rmatmul, native at the default threads and at
% one, against the host's kron form and against the route through
% jac_transpose and jac_lmatmul that they replace.
productheader = sprintf ("%-34s %9s %9s %9s %9s %9s %9s %9s %9s\n", "products in the value's order", "n", "native", ...
                         "1 thread", "built-in", "via lmat", "native", "1 thread", "/via");
function t = productrow (name, n, plug, builtin, via)
  plug ();
  reps = 5;
  tp = withthreads ("", @() mediantime (plug, reps));
  t1 = withthreads ("1", @() mediantime (plug, reps));
  tb = mediantime (builtin, reps);
  tv = mediantime (via, reps);
  t = sprintf ("%-34s %9d %9.4f %9.4f %9.4f %9.4f %8.1fx %8.1fx %9.2f\n", name, n, tp, t1, tb, tv, tb / tp, tb / t1, ...
               tp / tv);
  printf ("%s", t);
  fflush (stdout);
endfunction
printf ("\n%s", productheader);
d = 1000; n = d * d; I = speye (n); rand ("seed", 3); randn ("seed", 3);
J = sprandn (n, 1e5, 5 / n); A = sprandn (d, d, 0.01); B = randn (d, 3); Bs = sprandn (d, d, 0.003);
productrows = {
  productrow("matmul, tridiagonal, identity", n, @() jac_matmul(T, I), @() kron(speye(d), T) * I, ...
             @() jac_lmatmul(T, jac_transpose(I, d))), ...
  productrow("matmul, 1% A, 5 a column", n, @() jac_matmul(A, J), @() kron(speye(d), A) * J, ...
             @() jac_lmatmul(A, jac_transpose(J, d))), ...
  productrow("rmatmul, identity times T", n, @() jac_rmatmul(I, T), @() kron(T.', speye(d)) * I, ...
             @() jac_transpose(jac_lmatmul(T.', I), d)), ...
  productrow("rmatmul, full B of 3 columns", n, @() jac_rmatmul(J, B), @() kron(B.', speye(d)) * J, ...
             @() jac_transpose(jac_lmatmul(sparse(B.'), J), 3)), ...
  productrow("rmatmul, 0.3% sparse B", n, @() jac_rmatmul(J, Bs), @() kron(Bs.', speye(d)) * J, ...
             @() jac_transpose(jac_lmatmul(Bs.', J), d))};

% The tables and the plot.
f = fopen (fullfile (outdir, "octave.txt"), "w");
fprintf (f, "%s", header);
for k = 1:numel (rows)
  r = rows{k};
  fprintf (f, "%s", rowtext (r));
endfor
for k = 1:numel (sumrows)
  fprintf (f, "%s", rowtext (sumrows{k}));
endfor
fprintf (f, "\n%s", turnheader);
for k = 1:numel (rows)
  if (! isnan (rows{k}.previous))
    fprintf (f, "%s", turntext (rows{k}));
  endif
endfor
fprintf (f, "\n%s%s", speedheader, [speedrows{:}]);
fprintf (f, "\n%s%s", productheader, [productrows{:}]);
fclose (f);

printf ("\nwrote %s\n", fullfile (outdir, "octave.txt"));
rmpath (mexcopy);
confirm_recursive_rmdir (false, "local");
rmdir (mexcopy, "s");

% The machine, the date and the version, for the plot.
fid = fopen ("/proc/cpuinfo");  % its size reads as 0: read to its end
cpu = {};
if (fid >= 0)
  cpu = regexp (fread (fid, Inf, "*char")', 'model name\s*:\s*([^\n]*)', "tokens", "once");
  fclose (fid);
endif
if (isempty (cpu))
  cpu = {"unknown processor"};
endif
if (! exist ("version", "var"))
  version = "unknown";
endif
about = {cpu{1}, sprintf("%d processors", nproc()), datestr(now(), "yyyy-mm-dd"), ["jacmex " version], ...
         ["Octave " OCTAVE_VERSION()]};

% The plot needs gnuplot, a font Octave can render with, and Ghostscript;
% without them the tables above still stand.
try
  graphics_toolkit ("gnuplot");
  h = figure ("visible", "off", "position", [0 0 1500 800]);
  names = {"rowscale, dense v", "transpose", "matvec, dense x", "lmatmul"};
  at = [1 2 4 5];
  for k = 1:4
    sel = cellfun (@(r) strcmp (r.name, names{k}), rows);
    r = [rows{sel}];
    subplot (2, 3, at(k));
    loglog ([r.n], [r.builtin], "-o", [r.n], [r.plugin], "-s", [r.n], [r.one], "-x", [r.n], [r.mex], "-d", ...
            [r.n], [r.floor], "--^");
    title (["jac_" names{k}], "interpreter", "none");
    xlabel ("n (J is n by n, 5 entries a column)"); ylabel ("seconds");
    legend ("built-in", "native", "native, 1 thread", "MEX", "floor", "location", "northwest");
    grid on;
  endfor
  subplot (2, 3, 3);
  plot (threadcounts, speedups(:, 1) ./ speedups, "-o");
  title ("native, speed-up over one thread (n = 1e6)");
  xlabel ("JACMEX_THREADS", "interpreter", "none"); ylabel ("speed-up");
  legend (cellfun (@(c) c{1}, scaled, "uniformoutput", false), "location", "northwest");
  set (gca, "xtick", threadcounts);
  grid on;
  subplot (2, 3, 6);
  axis off;
  for k = 1:numel (about)
    text (0, 1 - 0.15 * k, about{k}, "fontsize", 12);
  endfor
  print (h, "-dpng", fullfile (outdir, "octave.png"));
  printf ("wrote %s\n", fullfile (outdir, "octave.png"));
catch err
  printf ("could not draw the plot (%s); the tables are complete without it\n", err.message);
end_try_catch
