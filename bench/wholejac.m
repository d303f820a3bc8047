% The whole-Jacobian benchmark: models of the kinds users differentiate, their
% Jacobian through the value type on the plug-ins (at the default threads and
% at one) and on the host's algebra in its plainest form
% (fwdvalue.backend('builtin')), and the hand-written Jacobian where there is
% one; median of several runs. Then the m-code's cost of one operation on a
% small value, against a function on a struct. Writes the tables to
% outdir/wholejac.txt.
%
%   octave-cli --eval "outdir = 'build/bench'; addpath('build/octave', 'autodiff');
%                      run('bench/wholejac.m')"

1;  % a script file

function J = jacobian (model, U)
  F = model (fwdvalue.independent (U));
  J = F.jac;
endfunction

% The median time of the model's Jacobian on a backend, chosen once before
% the runs as a user's code would, the plug-ins' restored after.
function t = timeon (backend, model, U, reps)
  fwdvalue.backend (backend);
  unwind_protect
    t = mediantime (@() jacobian (model, U), reps);
  unwind_protect_cleanup
    fwdvalue.backend ("mex");
  end_unwind_protect
endfunction

% One row: the model's Jacobian on each backend, checked against the other and
% against the hand-written one (hand is [] where there is none).
function row = measure (name, model, U, hand, reps)
  J = jacobian (model, U);
  fwdvalue.backend ("builtin");
  R = jacobian (model, U);
  fwdvalue.backend ("mex");
  scale = max (1, norm (R, 1));
  assert (norm (J - R, 1) <= 1e-12 * scale, [name ": the backends differ"]);
  if (! isempty (hand))
    assert (norm (J - hand (U), 1) <= 1e-12 * scale, [name ": not the hand-written Jacobian"]);
  endif
  % The contenders in turns, one Jacobian each a turn, so that a drift of
  % the machine's state (the first touches of memory vary from run to run)
  % falls on all of them alike.
  times = NaN (reps, 4);
  for r = 1:reps
    times(r, 1) = withthreads ("", @() timeon ("mex", model, U, 1));
    times(r, 2) = withthreads ("1", @() timeon ("mex", model, U, 1));
    times(r, 3) = timeon ("builtin", model, U, 1);
    if (! isempty (hand))
      times(r, 4) = mediantime (@() hand (U), 1);
    endif
  endfor
  t = median (times, 1);
  [tp, t1, tb, th] = deal (t(1), t(2), t(3), t(4));
  row = sprintf ("%-44s %9d %9d %9.4f %9.4f %9.4f %9.4f %8.1fx %8.1fx %7.2f\n", name, numel (U), nnz (J), ...
                 tp, t1, tb, th, tb / tp, tb / t1, tp / th);
  printf ("%s", row);
  fflush (stdout);
endfunction

% Reaction-diffusion on an n-by-n grid in operator form.
function F = reactiondiffusion (U, L, C, S)
  F = L * U + U * L.' + C .* U .^ 2 - S;
endfunction

function J = reactiondiffusionjac (U, L, C)
  n = rows (U);
  J = kron (speye (n), L) + kron (L, speye (n)) + spdiags (2 * C(:) .* U(:), 0, n^2, n^2);
endfunction

% Flux-form nonlinear diffusion, D(u) = 1 + u^2 at the faces, written with
% zero padding and shifted slices.
function F = fluxdiffusion (U, S)
  [m, n] = size (U);
  P = [zeros(1, n + 2); [zeros(m, 1), U, zeros(m, 1)]; zeros(1, n + 2)];
  N = P(1:end-1, 2:end-1); So = P(2:end, 2:end-1);          % the two sides of each row face
  Fx = (1 + (0.5 * (N + So)) .^ 2) .* (So - N);
  W = P(2:end-1, 1:end-1); E = P(2:end-1, 2:end);
  Fy = (1 + (0.5 * (W + E)) .^ 2) .* (E - W);
  F = Fx(2:end, :) - Fx(1:end-1, :) + Fy(:, 2:end) - Fy(:, 1:end-1) + S;
endfunction

% Mass-action kinetics in every cell: A + B -> C at k1 A B, 2 C -> A + B at
% k2 C^2; the three species are the rows of the value.
function F = kinetics (X, k1, k2)
  r1 = k1 * X(1, :) .* X(2, :);
  r2 = k2 * X(3, :) .^ 2;
  F = [r2 - r1; r2 - r1; r1 - 2 * r2];
endfunction

function J = kineticsjac (X, k1, k2)
  n = columns (X);
  A = X(1, :); B = X(2, :); C = X(3, :);
  base = 3 * (0:n-1);
  % d/d(A, B, C) of r2 - r1 = (-k1 B, -k1 A, 2 k2 C); of r1 - 2 r2 = (k1 B, k1 A, -4 k2 C)
  i = [base + 1, base + 1, base + 1, base + 2, base + 2, base + 2, base + 3, base + 3, base + 3];
  j = [base + 1, base + 2, base + 3, base + 1, base + 2, base + 3, base + 1, base + 2, base + 3];
  v = [-k1 * B, -k1 * A, 2 * k2 * C, -k1 * B, -k1 * A, 2 * k2 * C, k1 * B, k1 * A, -4 * k2 * C];
  J = sparse (i, j, v, 3 * n, 3 * n);
endfunction

% A regularised nonlinear least-squares residual with a large sparse design
% matrix.
function r = leastsquares (x, A, b, mu)
  r = [A * exp(x) - b; mu * x];
endfunction

function J = leastsquaresjac (x, A, mu)
  n = numel (x);
  J = [A * spdiags(exp(x), 0, n, n); mu * speye(n)];
endfunction

if (! exist ("outdir", "var"))
  outdir = ".";
endif
rand ("seed", 3); randn ("seed", 3);
header = sprintf ("%-44s %9s %9s %9s %9s %9s %9s %9s %9s %7s\n", "model", "unknowns", "entries", "plug-ins", ...
                  "1 thread", "built-in", "by hand", "speed-up", "1 thread", "/hand");
printf ("%s", header);
rows = {};
for n = [10 300]
  h = 1 / (n + 1);
  L = spdiags (ones (n, 1) * [-1 2 -1], -1:1, n, n) / h^2;
  C = 50 * (1 + rand (n)); S = rand (n); U = rand (n);
  reps = 9 + 16 * (n < 100);
  rows{end+1} = measure (sprintf ("reaction-diffusion, operator form, %d^2", n), ...
                         @(X) reactiondiffusion (X, L, C, S), U, @(U) reactiondiffusionjac (U, L, C), reps);
  rows{end+1} = measure (sprintf ("flux-form diffusion, padding and slices, %d^2", n), ...
                         @(X) fluxdiffusion (X, S), U, [], reps);
endfor
for cells = [30 1e5]
  X = rand (3, cells);
  rows{end+1} = measure (sprintf ("mass-action kinetics, %d cells", cells), @(X) kinetics (X, 2, 3), X, ...
                         @(X) kineticsjac (X, 2, 3), 9 + 16 * (cells < 100));
endfor
n = 1e5; A = sprandn (4 * n, n, 10 / n); b = randn (4 * n, 1); x = 0.1 * randn (n, 1);
rows{end+1} = measure ("least squares, 4e5-by-1e5 design matrix", @(x) leastsquares (x, A, b, 0.1), x, ...
                       @(x) leastsquaresjac (x, A, 0.1), 9);

% One operation on a 3-element value: its cost in the type's m-code, against
% a function on a struct that adds the same value and derivative matrix (the
% least an operation of any value type costs in the host), in CPU time, the
% least of several runs, each run timing every operation in turn.
function us = opcosts (fs)
  us = inf (size (fs));
  for run = 1:7
    for k = 1:numel (fs)
      f = fs{k};
      start = cputime;
      for rep = 1:300
        f ();
      endfor
      us(k) = min (us(k), (cputime - start) / 300 * 1e6);
    endfor
  endfor
endfunction

function Z = structplus (X, Y)
  Z = struct ("value", X.value + Y.value, "jac", X.jac + Y.jac);
endfunction

X = fwdvalue.independent (0.5 + rand (3, 1));
Y = exp (X);
A = sparse ([2 1 0; 0 3 1; 1 0 4]);
s = struct ("value", X.value, "jac", X.jac);
ops = {"struct +", @() structplus (s, s); "X + Y", @() X + Y; "X - 1", @() X - 1; "2 * X", @() 2 * X; "X .* Y", @() X .* Y; ...
       "X ./ Y", @() X ./ Y; "X .^ 2", @() X .^ 2; "exp (X)", @() exp (X); "A * X", @() A * X; ...
       "X(2)", @() X(2); "[X; Y]", @() [X; Y]; "sum (X)", @() sum (X)};
opheader = sprintf ("\n%-10s %12s %10s\n", "operation", "microseconds", "/ struct");
us = opcosts (ops(:, 2));
oprows = {};
for k = 1:size (ops, 1)
  oprows{end+1} = sprintf ("%-10s %12.1f %10.1f\n", ops{k, 1}, us(k), us(k) / us(1));
endfor
printf ("%s%s", opheader, [oprows{:}]);

f = fopen (fullfile (outdir, "wholejac.txt"), "w");
fprintf (f, "%s%s%s%s", header, [rows{:}], opheader, [oprows{:}]);
fclose (f);
printf ("\nwrote %s\n", fullfile (outdir, "wholejac.txt"));
