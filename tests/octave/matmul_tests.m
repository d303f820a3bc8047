% Tests of jac_matmul in Octave, against kron (speye (q), A) * J, values bit
% for bit and the pattern by the union rule.

%!function matchesproduct (C, A, J)
%!  % C is kron (speye (q), A) * J exactly where Octave keeps an entry, and
%!  % stores an entry exactly where a stored entry of A meets one of J.
%!  q = rows (J) / columns (A);
%!  assertjac (C, kron (speye (q), A) * J, 0);
%!  P = kron (speye (q), spones (A)) * spones (J);
%!  assertpattern (C, P);
%!endfunction

%!test
%! rand ("seed", 7); randn ("seed", 7);
%! for shape = [3 4 1; 5 3 4; 1 1 1; 8 2 7; 40 30 2; 2 50 1; 0 3 2; 3 1 40]'
%!   ma = shape(1); na = shape(2); q = shape(3);
%!   for n = [0 1 7 40]
%!     for density = [0 0.1 0.5 1]
%!       A = sprandn (ma, na, 0.3);
%!       J = sprandn (na * q, n, density);
%!       matchesproduct (jac_matmul (A, J), A, J);
%!     endfor
%!   endfor
%! endfor

%!test
%! % Empty shapes: no columns of J, no rows, X of no columns.
%! assert (size (jac_matmul (sparse (3, 2), sparse (4, 0))), [6 0]);
%! assert (size (jac_matmul (sparse (0, 2), sparse (4, 3))), [0 3]);
%! assert (size (jac_matmul (sparse (3, 2), sparse (0, 5))), [0 5]);
%! C = jac_matmul (sparse ([1 2; 0 3]), sparse (4, 3));
%! assert ([size(C) nnz(C)], [4 3 0]);

%!test
%! % Products that meet on a row are added in the order of J's entries:
%! % a sum that cancels to 0 stays stored, a lone -0 product stays -0, NaN
%! % stays NaN, and an empty column of A makes its entries of J contribute
%! % nothing.
%! A = sparse ([1 1 0; 0 1e-200 0]);           % its third column is empty
%! J = sparse ([1 0 0; -1 -1e-200 NaN; 0 0 5]);  % X is 3 by 1
%! C = jac_matmul (A, J);
%! [i, j, v] = find (C);
%! assert ([i j], [1 1; 2 1; 1 2; 2 2; 1 3; 2 3]);
%! assert (v(1), 0);                            % 1 - 1, kept
%! assert (1 / v(4), -Inf);                     % 1e-200 * -1e-200 underflows to -0
%! assert (isnan (v(5:6)));
%! matchesproduct (C, A, J);

%!test
%! % Each way a column is placed: one entry of J (its products as they
%! % come), few products (sorted on the stack), many for the output's rows
%! % (summed, the rows read from the bits), more than the stack holds among
%! % many rows (summed, the rows reached sorted), and more than the stack
%! % holds where the output has too many rows for an accumulator (sorted
%! % with scratch).
%! rand ("seed", 8); randn ("seed", 8);
%! cases = {sprandn(30, 30, 0.2), sprandn(900, 4, 0.03); ...
%!          sprandn(1e4, 30, 3e-3), sprandn(60, 20, 0.05); ...
%!          sprandn(300, 300, 0.3), sprandn(600, 20, 0.2); ...
%!          sprandn(5e4, 20, 2e-3), sprandn(20 * 40, 10, 0.0125); ...
%!          sparse([randperm(5e6, 300), randperm(5e6, 300)], [ones(1, 300), 2 * ones(1, 300)], randn(1, 600), 5e6, 2), ...
%!          sparse([1; 2; 1; 2], [1; 1; 3; 3], [1; 2; 3; 4], 2, 3)};
%! for k = 1:rows (cases)
%!   [A, J] = deal (cases{k, :});
%!   matchesproduct (jac_matmul (A, J), A, J);
%! endfor

%!test
%! % The derivative of A*X through the value's own order equals the route
%! % through a transposition and jac_lmatmul.
%! rand ("seed", 9); randn ("seed", 9);
%! A = sprandn (7, 5, 0.5); J = sprandn (5 * 6, 9, 0.3);
%! assert (isequal (jac_matmul (A, J), jac_lmatmul (A, jac_transpose (J, 5))));
