function ok = jacmex_selftest()
% JACMEX_SELFTEST  Check the plug-ins against the host's own sparse algebra.
%
%   ok = jacmex_selftest() calls the plug-ins listed in plugins.txt beside
%   this file (jac_rowscale, jac_transpose, jac_matvec, jac_lmatmul,
%   jac_rows, jac_matmul, jac_rmatmul, jac_sum, jac_stack), as
%   found on the path, on a few shapes of random input and compares each
%   result with the same derivative formed by the host's own sparse algebra:
%
%     jac_rowscale(v, J)  with  spdiags(v, 0, n, n) * J  (and v .* J for a J
%                               of one row, a scalar value)
%     jac_transpose(J, d) with  J permuted to the order of X.'
%     jac_matvec(J, x)    with  kron(x.', speye(b)) * J
%     jac_lmatmul(A, J)   with  kron(speye(Nx), A) * P * J, P putting X's
%                               elements from row order into column order
%     jac_rows(J, p)      with  J(p, :) (a 0 in p taking a zero row)
%     jac_matmul(A, J)    with  kron(speye(q), A) * J
%     jac_rmatmul(J, B)   with  kron(B.', speye(m)) * J
%     jac_sum(J1, J2)     with  J1 + J2, and jac_sum(J1, J2, a, b) with
%                               spdiags(a, 0, n, n) * J1 + spdiags(b, 0, n, n) * J2
%     jac_stack(b, J1, ..., Jk)  with  vertcat of the parts (a zero matrix
%                               for a constant part []), its rows picked in
%                               the order of the rounds and parts
%
%   Then it makes one call of each plug-in large enough to share its work
%   among threads, at 4 threads (jacmex_threads(4)) and at one, and checks
%   that both give the same result, bit for bit; the setting is restored
%   afterwards. The large calls take well under a second in all.
%
%   It prints pass or fail for each plug-in and returns true when all
%   pass. A plug-in that is not built, or that raises an error, fails.

  names = regexp(fileread(fullfile(fileparts(mfilename('fullpath')), 'plugins.txt')), ...
                 '^plugin (\S+)', 'tokens', 'lineanchors');
  names = [names{:}];
  checks = struct('jac_rowscale', @checkrowscale, 'jac_transpose', @checktranspose, ...
                  'jac_matvec', @checkmatvec, 'jac_lmatmul', @checklmatmul, 'jac_rows', @checkrows, ...
                  'jac_matmul', @checkmatmul, 'jac_rmatmul', @checkrmatmul, 'jac_sum', @checksum, 'jac_stack', @checkstack);
  large = largecalls();
  setting = jacmex_threads();
  restore = onCleanup(@() jacmex_threads(setting));
  ok = true;
  for k = 1:numel(names)
    try
      if ~isfield(checks, names{k})
        error('jacmex:selftest:unknown', 'this self test has no check of %s', names{k});
      end
      worst = checks.(names{k})();
      passed = worst <= 1e-12;
      detail = sprintf('largest relative difference %.1e', worst);
      if passed
        detail = [detail ', ' samethreads(large.(names{k}))];
      end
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
    fprintf('jacmex_selftest: all %d plug-ins pass\n', numel(names));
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

% One call of each plug-in past the work from which it shares a call among
% threads (2e5 entries, or for jac_lmatmul products, and at least 1e5 for
% each thread): J of 5e5 entries in short columns.
function calls = largecalls()
  m = 1e3;
  b = 100;
  J = sprandn(b * m, 1e5, 5e-5);
  v = randn(b * m, 1);
  x = randn(m, 1);
  A = sprandn(b, m, 0.02);  % J's rows are X's elements row by row, X m-by-b
  p = randperm(b * m);
  A1 = sprandn(b, b, 0.02); % or column by column, X b-by-m
  B = randn(m, 3);
  calls = struct('jac_rowscale', @() jac_rowscale(v, J), 'jac_transpose', @() jac_transpose(J, b), ...
                 'jac_matvec', @() jac_matvec(J, x), 'jac_lmatmul', @() jac_lmatmul(A, J), ...
                 'jac_rows', @() jac_rows(J, p), 'jac_matmul', @() jac_matmul(A1, J), ...
                 'jac_rmatmul', @() jac_rmatmul(J, B), 'jac_sum', @() jac_sum(J, J(end:-1:1, :), v, v), ...
                 'jac_stack', @() jac_stack([1 1], J, J(end:-1:1, :)));
end

% The call at 4 threads and at one: the same result, bit for bit.
function detail = samethreads(call)
  jacmex_threads(4);
  C4 = call();
  jacmex_threads(1);
  C1 = call();
  % Random inputs give no zero and no NaN, where isequal would look past a
  % sign or a payload.
  if ~isequal(size(C4), size(C1)) || nnz(C4) ~= nnz(C1) || ~isequal(C4, C1)
    error('jacmex:selftest:threads', 'a %d-by-%d call of %d entries differs at 4 threads and at one', ...
          size(C1, 1), size(C1, 2), nnz(C1));
  end
  detail = sprintf('the same at 4 threads as at one (%d entries)', nnz(C1));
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

function worst = checkrows()
  worst = 0;
  shapes = [1 2; 7 5; 40 30; 200 3];  % elements of x, variables
  for s = 1:size(shapes, 1)
    n = shapes(s, 1);
    J = sprandn(n, shapes(s, 2), 0.4);
    Jz = [J; sparse(1, shapes(s, 2))];
    p = [randperm(n), 1:n, randi(n, 1, n), 0];
    q = p;
    q(q == 0) = n + 1;
    worst = max(worst, difference(jac_rows(J, p), Jz(q, :)));
    worst = max(worst, difference(jac_rows(J, 2:n), J(2:n, :)));
  end
end

function worst = checkmatmul()
  worst = 0;
  shapes = [1 1 1 2; 2 2 1 3; 5 4 3 6; 30 20 10 4];  % rows of A, columns of A (rows of X), columns of X, variables
  for s = 1:size(shapes, 1)
    A = sprandn(shapes(s, 1), shapes(s, 2), 0.5);
    J = sprandn(shapes(s, 2) * shapes(s, 3), shapes(s, 4), 0.4);
    worst = max(worst, difference(jac_matmul(A, J), kron(speye(shapes(s, 3)), A) * J));
  end
end

function worst = checkrmatmul()
  worst = 0;
  shapes = [1 1 1 2; 3 4 2 5; 20 10 6 8; 2 60 3 3];  % rows of X, columns of X (rows of B), columns of B, variables
  for s = 1:size(shapes, 1)
    m = shapes(s, 1);
    J = sprandn(m * shapes(s, 2), shapes(s, 4), 0.3);
    B = randn(shapes(s, 2), shapes(s, 3));
    worst = max(worst, difference(jac_rmatmul(J, B), kron(B.', speye(m)) * J));
    Bs = sprandn(shapes(s, 2), shapes(s, 3), 0.5);
    worst = max(worst, difference(jac_rmatmul(J, Bs), kron(Bs.', speye(m)) * J));
  end
end

function worst = checksum()
  worst = 0;
  shapes = [1 1; 7 5; 40 30; 200 3];  % elements of the value, variables
  for s = 1:size(shapes, 1)
    n = shapes(s, 1);
    J1 = sprandn(n, shapes(s, 2), 0.3);
    J2 = sprandn(n, shapes(s, 2), 0.3);
    a = randn(n, 1);
    b = randn(n, 1);
    worst = max(worst, difference(jac_sum(J1, J2), J1 + J2));
    worst = max(worst, difference(jac_sum(J1, J2, a, b), spdiags(a, 0, n, n) * J1 + spdiags(b, 0, n, n) * J2));
  end
end

function worst = checkstack()
  worst = 0;
  shapes = [1 1 2; 2 3 4; 3 5 6; 40 2 3];  % rounds, parts, variables
  for s = 1:size(shapes, 1)
    rounds = shapes(s, 1);
    k = shapes(s, 2);
    n = shapes(s, 3);
    b = [randi(3), randi([0 3], 1, k - 1)];
    parts = cell(1, k);
    stacked = sparse(0, n);
    for i = 1:k
      if mod(i, 2) == 0                 % a constant part: rows of no entries
        parts{i} = [];
        stacked = [stacked; sparse(rounds * b(i), n)];
      else
        parts{i} = sprandn(rounds * b(i), n, 0.5);
        stacked = [stacked; parts{i}];
      end
    end
    first = [0, cumsum(rounds * b)];
    q = zeros(1, 0);
    for o = 0:rounds-1
      for i = 1:k
        q = [q, first(i) + o * b(i) + (1:b(i))];
      end
    end
    worst = max(worst, difference(jac_stack(b, parts{:}), stacked(q, :)));
  end
end
