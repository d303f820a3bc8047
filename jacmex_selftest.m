function ok = jacmex_selftest()
% JACMEX_SELFTEST  Check the four plug-ins against the host's own sparse algebra.
%
%   ok = jacmex_selftest() calls jac_rowscale, jac_transpose, jac_matvec and
%   jac_lmatmul, as found on the path, on a few shapes of random input and
%   compares each result with the same derivative formed by the host's own
%   sparse algebra:
%
%     jac_rowscale(v, J)  with  spdiags(v, 0, n, n) * J  (and v .* J for a J
%                               of one row, a scalar value)
%     jac_transpose(J, d) with  J permuted to the order of X.'
%     jac_matvec(J, x)    with  kron(x.', speye(b)) * J
%     jac_lmatmul(A, J)   with  kron(speye(Nx), A) * P * J, P putting X's
%                               elements from row order into column order
%
%   It prints pass or fail for each plug-in and returns true when all four
%   pass. A plug-in that is not built, or that raises an error, fails.

  names = {'jac_rowscale', 'jac_transpose', 'jac_matvec', 'jac_lmatmul'};
  checks = {@checkrowscale, @checktranspose, @checkmatvec, @checklmatmul};
  ok = true;
  for k = 1:numel(names)
    try
      worst = checks{k}();
      passed = worst <= 1e-12;
      detail = sprintf('largest relative difference %.1e', worst);
    catch err
      passed = false;
      detail = err.message;
    end
    if passed
      fprintf('%-14s pass (%s)\n', names{k}, detail);
    else
      fprintf('%-14s FAIL: %s\n', names{k}, detail);
    end
    ok = ok && passed;
  end
  if ok
    fprintf('jacmex_selftest: all four plug-ins pass\n');
  else
    fprintf('jacmex_selftest: a plug-in failed\n');
  end
end

% The difference of a plug-in's result from the reference, relative to the
% reference's largest entry; an error where the sizes differ.
function d = difference(C, R)
  if ~issparse(C) || ~isequal(size(C), size(R))
    error('jacmex:selftest:shape', 'a result of %d-by-%d, want a sparse %d-by-%d', ...
          size(C, 1), size(C, 2), size(R, 1), size(R, 2));
  end
  if any(isnan(nonzeros(C)))
    error('jacmex:selftest:value', 'a NaN in the result of finite inputs');
  end
  d = full(max([0; nonzeros(abs(C - R))])) / full(max([1; nonzeros(abs(R))]));
end

function worst = checkrowscale()
  worst = 0;
  shapes = [1 1; 7 5; 40 30; 200 3];  % elements of x, variables
  for s = 1:size(shapes, 1)
    n = shapes(s, 1);
    J = sprandn(n, shapes(s, 2), 0.3);
    v = randn(n, 1);
    worst = max(worst, difference(jac_rowscale(v, J), spdiags(v, 0, n, n) * J));
    J1 = sprandn(1, shapes(s, 2), 0.5);  % a scalar value, broadcast
    worst = max(worst, difference(jac_rowscale(v, J1), spdiags(v, 0, n, n) * repmat(J1, n, 1)));
  end
end

function worst = checktranspose()
  worst = 0;
  shapes = [1 1 3; 2 3 6; 5 4 9; 30 20 7; 1 50 4];  % d, a, variables
  for s = 1:size(shapes, 1)
    d = shapes(s, 1);
    a = shapes(s, 2);
    J = sprandn(d * a, shapes(s, 3), 0.4);
    order = reshape(1:d*a, d, a).';
    worst = max(worst, difference(jac_transpose(J, d), J(order(:), :)));
  end
end

function worst = checkmatvec()
  worst = 0;
  shapes = [1 1 2; 3 4 5; 20 10 8; 2 60 3];  % b, m, variables
  for s = 1:size(shapes, 1)
    b = shapes(s, 1);
    m = shapes(s, 2);
    J = sprandn(b * m, shapes(s, 3), 0.3);
    x = randn(m, 1);
    worst = max(worst, difference(jac_matvec(J, x), kron(x.', speye(b)) * J));
    xs = sprandn(m, 1, 0.5);
    worst = max(worst, difference(jac_matvec(J, xs), kron(xs.', speye(b)) * J));
  end
end

function worst = checklmatmul()
  worst = 0;
  shapes = [1 1 1 2; 2 2 1 3; 5 4 3 6; 30 20 10 4];  % rows of A, columns of A (rows of X), columns of X, variables
  for s = 1:size(shapes, 1)
    ma = shapes(s, 1);
    na = shapes(s, 2);
    nx = shapes(s, 3);
    A = sprandn(ma, na, 0.5);
    J = sprandn(na * nx, shapes(s, 4), 0.4);
    rowwise = reshape(1:na*nx, nx, na).';  % X's elements in row order, by column-major place
    worst = max(worst, difference(jac_lmatmul(A, J), kron(speye(nx), A) * J(rowwise(:), :)));
  end
end
