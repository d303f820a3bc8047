% The Octave benchmark: each plug-in next to its built-in formulation and to
% the floor (jac_floor, which costs only what the host's handling of the same
% inputs and an output of the same size and count costs), on the same inputs,
% median of several runs. Writes a table and a log-log plot to outdir.
%
%   octave-cli --eval "outdir = 'build/bench'; addpath('build/octave', 'build/bench'); run('bench/bench.m')"

1;  % a script file

function t = mediantime (f, reps)
  t = zeros (reps, 1);
  for k = 1:reps
    tic; f (); t(k) = toc;
  endfor
  t = median (t);
endfunction

% f called 1000 times; the result of the last call.
function C = repeat (f)
  for k = 1:1000
    C = f ();
  endfor
endfunction

% One row of the table: times of plug-in, built-in and floor on one input;
% calls > 1 times the floor as many times, for a plug-in called that often.
function row = measure (name, n, plug, builtin, a, b, calls = 1)
  C = plug ();
  reps = 3 + 2 * (nnz (C) < 2e6);
  tp = mediantime (plug, reps);
  tb = mediantime (builtin, reps);
  floor1 = @() jac_floor (a, b, rows (C), columns (C), nnz (C));
  if (calls > 1)
    tf = mediantime (@() repeat (floor1), reps);
  else
    tf = mediantime (floor1, reps);
  endif
  row = struct ("name", name, "n", n, "plugin", tp, "builtin", tb, "floor", tf);
  printf ("%-30s %9d %9.4f %9.4f %9.4f %8.1fx %6.2f\n", name, n, tp, tb, tf, tb / tp, tp / tf);
  fflush (stdout);
endfunction

function p = transposed (d, a)
  p = reshape (reshape (1:d*a, d, a).', [], 1);
endfunction

if (! exist ("outdir", "var"))
  outdir = ".";
endif
rand ("seed", 1); randn ("seed", 1);
header = sprintf ("%-30s %9s %9s %9s %9s %9s %6s\n", "case", "n", "plug-in", "built-in", "floor", ...
                  "speed-up", "/floor");
printf ("%s", header);
rows = {};

% Typical derivative matrices: n by n, about 5 entries a column.
sizes = [100 173 316 548 1000];
for d = sizes
  n = d * d;
  J = sprandn (n, n, 5 / n);
  v = randn (n, 1); vs = sprandn (n, 1, 0.2); vl = rand (n, 1) < 0.5;
  x = randn (d, 1); xs = sprandn (d, 1, 0.5);
  rows{end+1} = measure ("rowscale, dense v", n, @() jac_rowscale (v, J), @() spdiags (v, 0, n, n) * J, v, J);
  rows{end+1} = measure ("rowscale, sparse v", n, @() jac_rowscale (vs, J), ...
                         @() spdiags (full (vs), 0, n, n) * J, vs, J);
  rows{end+1} = measure ("rowscale, logical v", n, @() jac_rowscale (vl, J), ...
                         @() spdiags (double (vl), 0, n, n) * J, vl, J);
  p = transposed (d, d);
  rows{end+1} = measure ("transpose", n, @() jac_transpose (J, d), @() J(p, :), J, d);
  rows{end+1} = measure ("matvec, dense x", n, @() jac_matvec (J, x), @() kron (x.', speye (d)) * J, J, x);
  rows{end+1} = measure ("matvec, sparse x", n, @() jac_matvec (J, xs), @() kron (xs.', speye (d)) * J, J, xs);
  if (d <= 1000)
    A = sprandn (d, d, 0.01);
    rows{end+1} = measure ("lmatmul", n, @() jac_lmatmul (A, J), @() kron (speye (d), A) * J(p, :), A, J);
  endif
endfor

% The shapes of real derivative computations, on a 1000-by-1000 grid: the
% derivative matrix of a 5-point stencil (1e6 unknowns), the identity of an
% independent matrix value, a tridiagonal A and a random A of 2%.
d = 1000; n = d * d;
e = ones (d, 1); T = spdiags ([-e 2*e -e], -1:1, d, d);
S = kron (speye (d), T) + kron (T, speye (d));           % the stencil's derivative matrix
v = randn (n, 1); x = randn (d, 1); p = transposed (d, d);
rows{end+1} = measure ("rowscale, stencil", n, @() jac_rowscale (v, S), @() spdiags (v, 0, n, n) * S, v, S);
rows{end+1} = measure ("transpose, stencil", n, @() jac_transpose (S, d), @() S(p, :), S, d);
rows{end+1} = measure ("matvec, stencil", n, @() jac_matvec (S, x), @() kron (x.', speye (d)) * S, S, x);
I = speye (n);
rows{end+1} = measure ("lmatmul, tridiagonal, identity", n, @() jac_lmatmul (T, I), ...
                       @() kron (speye (d), T) * I(p, :), T, I);
A = sprandn (300, 400, 0.02); J = sprandn (4e5, 5e5, 8 / 4e5); q = transposed (1000, 400);
rows{end+1} = measure ("lmatmul, 2% A, 5e5 cols", 4e5, @() jac_lmatmul (A, J), ...
                       @() kron (speye (1000), A) * J(q, :), A, J);
J = sprandn (n, 60, 1e4 / n);
rows{end+1} = measure ("transpose, 60 cols of 1e4", n, @() jac_transpose (J, d), @() J(p, :), J, d);

% Many small calls: a 100-element model (a 10-by-10 matrix value) called
% 1000 times.
J = sprandn (100, 100, 0.05) + speye (100); v = randn (100, 1); x = randn (10, 1); A = sprandn (10, 10, 0.3);
p = transposed (10, 10);
rows{end+1} = measure ("1000 small calls, rowscale", 100, @() repeat (@() jac_rowscale (v, J)), ...
                       @() repeat (@() spdiags (v, 0, 100, 100) * J), v, J, 1000);
rows{end+1} = measure ("1000 small calls, transpose", 100, @() repeat (@() jac_transpose (J, 10)), ...
                       @() repeat (@() J(p, :)), J, 10, 1000);
rows{end+1} = measure ("1000 small calls, matvec", 100, @() repeat (@() jac_matvec (J, x)), ...
                       @() repeat (@() kron (x.', speye (10)) * J), J, x, 1000);
rows{end+1} = measure ("1000 small calls, lmatmul", 100, @() repeat (@() jac_lmatmul (A, J)), ...
                       @() repeat (@() kron (speye (10), A) * J(p, :)), A, J, 1000);

% Broadcast: a scalar value times a 1000-element vector.
J = sprandn (1, 1e4, 1); v = randn (1000, 1);
rows{end+1} = measure ("rowscale, broadcast", 1e4, @() jac_rowscale (v, J), @() sparse (v) * J, v, J);

% A sparse v against a J of many columns.
J = sprandn (4e5, 5e5, 5 / 4e5); vs = sprandn (4e5, 1, 0.2);
rows{end+1} = measure ("rowscale, sparse v, 5e5 cols", 4e5, @() jac_rowscale (vs, J), ...
                       @() spdiags (full (vs), 0, 4e5, 4e5) * J, vs, J);

% Long columns: 100 columns of 1e4 to 1e5 entries.
d = 1000; n = d * d;
J = sprandn (n, 100, 0.05);
x = randn (d, 1); A = sprandn (d, d, 0.01); p = transposed (d, d);
rows{end+1} = measure ("transpose, long columns", n, @() jac_transpose (J, d), @() J(p, :), J, d);
rows{end+1} = measure ("matvec, long columns", n, @() jac_matvec (J, x), @() kron (x.', speye (d)) * J, J, x);
J = sprandn (n, 100, 0.01);
rows{end+1} = measure ("lmatmul, long columns", n, @() jac_lmatmul (A, J), @() kron (speye (d), A) * J(p, :), A, J);

% Adversarial orders: weighted rows that interleave or descend across the
% blocks of x, and products that arrive in descending output rows.
b = 160000;
J = sparse ([1:2:b, b + (2:2:b)], 1, 1, 2 * b, 1); x = [1; 2];
rows{end+1} = measure ("matvec, interleaving rows", 2 * b, @() jac_matvec (J, x), ...
                       @() kron (x.', speye (b)) * J, J, x);
b = 100000; blocks = 1000; per = b / blocks;
r = zeros (b, 1);
for k = 0:blocks-1
  r(k*per + (1:per)) = k * b + (blocks - 1 - k) * per + (1:per);
endfor
J = sparse (r, 1, 1, b * blocks, 1); x = randn (blocks, 1);
rows{end+1} = measure ("matvec, descending rows", b * blocks, @() jac_matvec (J, x), ...
                       @() kron (x.', speye (b)) * J, J, x);
na = 100000;
A = sparse (na:-1:1, 1:na, 1, na, na); J = sparse ((1:na)', 1, 1, na, 1);
rows{end+1} = measure ("lmatmul, descending rows", na, @() jac_lmatmul (A, J), @() A * J, A, J);

% The table and the plot.
f = fopen (fullfile (outdir, "octave.txt"), "w");
fprintf (f, "%s", header);
for k = 1:numel (rows)
  r = rows{k};
  fprintf (f, "%-30s %9d %9.4f %9.4f %9.4f %8.1fx %6.2f\n", r.name, r.n, r.plugin, r.builtin, r.floor, ...
           r.builtin / r.plugin, r.plugin / r.floor);
endfor
fclose (f);

printf ("\nwrote %s\n", fullfile (outdir, "octave.txt"));

% The plot needs gnuplot, a font Octave can render with, and Ghostscript;
% without them the table above still stands.
try
  graphics_toolkit ("gnuplot");
  h = figure ("visible", "off", "position", [0 0 1100 800]);
  names = {"rowscale, dense v", "transpose", "matvec, dense x", "lmatmul"};
  for k = 1:4
    sel = cellfun (@(r) strcmp (r.name, names{k}), rows);
    r = [rows{sel}];
    subplot (2, 2, k);
    loglog ([r.n], [r.builtin], "-o", [r.n], [r.plugin], "-s", [r.n], [r.floor], "--^");
    title (["jac_" names{k}], "interpreter", "none");
    xlabel ("n (J is n by n, 5 entries a column)"); ylabel ("seconds");
    legend ("built-in", "plug-in", "floor", "location", "northwest");
    grid on;
  endfor
  print (h, "-dpng", fullfile (outdir, "octave.png"));
  printf ("wrote %s\n", fullfile (outdir, "octave.png"));
catch err
  printf ("could not draw the plot (%s); the table is complete without it\n", err.message);
end_try_catch
