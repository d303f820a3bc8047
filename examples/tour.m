function tour()
% TOUR  A tour of the four plug-ins in MATLAB or GNU Octave.
%
% A value X that depends on n independent variables carries its derivative
% matrix J: one row for each element of X, one column for each variable.
% Each plug-in computes the derivative matrix of one operation on X, here
% checked against the same derivative formed with the host's own sparse
% algebra and timed next to it.
%
% Run it in this folder (cd here) with the plug-ins on the path: the
% release's folder as its INSTALL.txt says, a folder jacmex_build or cmake
% --install made, or pkg load jacmex. From the sources, after a build:
%
%   octave-cli --eval "addpath('build/octave', 'examples'); tour"

  rng(1);
  d = 500; a = 400; m = d * a;         % X is a d-by-a matrix: m elements
  n = m;                               % as many independent variables
  fprintf('X is a %d-by-%d matrix value of %d independent variables.\n', d, a, n);
  J = sprandn(m, n, 5 / m);            % about 5 derivatives per variable
  fprintf('Its derivative matrix J is %d-by-%d with %d stored entries.\n\n', m, n, nnz(J));

  fprintf('Y = v .* X(:) for a constant vector v:\n');
  v = randn(m, 1);
  report('jac_rowscale(v, J)', jac_rowscale(v, J), spdiags(v, 0, m, m) * J, ...
         @() jac_rowscale(v, J), @() spdiags(v, 0, m, m) * J);

  fprintf('Y = X.'', a %d-by-%d matrix:\n', a, d);
  p = reshape(reshape(1:m, d, a).', [], 1);
  report('jac_transpose(J, d)', jac_transpose(J, d), J(p, :), ...
         @() jac_transpose(J, d), @() J(p, :));

  fprintf('y = X * w for a constant %d-element vector w:\n', a);
  w = randn(a, 1);
  report('jac_matvec(J, w)', jac_matvec(J, w), kron(w.', speye(d)) * J, ...
         @() jac_matvec(J, w), @() kron(w.', speye(d)) * J);

  fprintf('Z = B * X.'' for a constant sparse %d-by-%d matrix B:\n', 300, a);
  fprintf('  (J lists the elements of X.'' row by row, as jac_lmatmul expects)\n');
  B = sprandn(300, a, 0.01);
  % kron(speye(d), B) acts on the elements of X.' column by column: J(p, :).
  report('jac_lmatmul(B, J)', jac_lmatmul(B, J), kron(speye(d), B) * J(p, :), ...
         @() jac_lmatmul(B, J), @() kron(speye(d), B) * J(p, :));

  fprintf('\nA logical vector is an index set, and jac_matvec says so:\n');
  try
    jac_matvec(J, true(a, 1));
  catch err
    fprintf('  error: %s\n', err.message);
  end
end

function t = besttime(f)
  % The best of three runs, in seconds.
  t = inf;
  for k = 1:3
    tic; f(); t = min(t, toc);
  end
end

function report(what, ours, theirs, fours, ftheirs)
  % Prints the largest difference from the built-in result and both times.
  err = full(max(max(abs(ours - theirs))));
  tp = besttime(fours);
  tb = besttime(ftheirs);
  fprintf('  %-34s  max difference %.1e   plug-in %7.3f s   built-in %7.3f s   (%.1fx)\n', ...
          what, err, tp, tb, tb / tp);
end
