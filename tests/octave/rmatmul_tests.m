% Tests of jac_rmatmul in Octave, against kron (B.', speye (m)) * J, values
% bit for bit and the pattern by the union rule (every element of a full B
% counts as stored).

%!function matchesproduct (C, J, B)
%!  m = rows (J) / rows (B);
%!  assertjac (C, kron (B.', speye (m)) * J, 0);
%!  if (issparse (B))
%!    S = spones (B);
%!  else
%!    S = sparse (ones (size (B)));
%!  endif
%!  P = kron (S.', speye (m)) * spones (J);
%!  assertpattern (C, P);
%!endfunction

%!test
%! rand ("seed", 11); randn ("seed", 11);
%! for shape = [3 4 1; 5 3 4; 1 1 1; 8 2 7; 40 30 2; 2 50 1; 0 3 2; 3 1 40; 4 3 0]'
%!   m = shape(1); nb = shape(2); q = shape(3);
%!   for n = [0 1 7 40]
%!     for density = [0 0.1 0.5 1]
%!       J = sprandn (m * nb, n, density);
%!       B = randn (nb, q);
%!       B(rand (nb, q) < 0.3) = 0;                % zeros of a full B still count
%!       matchesproduct (jac_rmatmul (J, B), J, B);
%!       matchesproduct (jac_rmatmul (J, sparse (B)), J, sparse (B));
%!     endfor
%!   endfor
%! endfor

%!test
%! % With one column, B is x of jac_matvec: the same entries, the same bits.
%! rand ("seed", 12); randn ("seed", 12);
%! J = sprandn (6 * 40, 30, 0.2);
%! for x = {randn(40, 1), sprandn(40, 1, 0.3), zeros(40, 1), sparse(40, 1)}
%!   C = jac_rmatmul (J, x{1}); C1 = jac_matvec (J, x{1});
%!   [i, j, v] = find (C); [i1, j1, v1] = find (C1);
%!   assert (isequal ([i j], [i1 j1]) && isequal (typecast (v, "uint64"), typecast (v1, "uint64")));
%! endfor

%!test
%! % Products that meet on a row are added in the order of J's entries:
%! % a sum that cancels to 0 stays stored, a lone -0 product stays -0, NaN
%! % stays NaN, and a row of a sparse B with nothing stored contributes
%! % nothing.
%! J = sparse ([1e-200 0 0; 0 0 NaN; -1 -1e-200 0; 0 0 7]);  % X is 2 by 2
%! B = sparse ([1 0; 1e-200 0]);
%! C = jac_rmatmul (J, B);
%! [i, j, v] = find (C);
%! assert ([i j], [1 1; 1 2; 2 3]);
%! assert (v(1), 0);
%! assert (1 / v(2), -Inf);
%! assert (isnan (v(3)));
%! matchesproduct (C, J, B);
%! C = jac_rmatmul (J, sparse ([1 2; 0 0]));   % B's second row holds nothing
%! assert (full (C), full (kron ([1 2; 0 0].', speye (2)) * J));
%! assert (nnz (C), 4);

%!test
%! % Empty shapes: no columns of J or B, no rows of X.
%! assert (size (jac_rmatmul (sparse (6, 0), ones (3, 2))), [4 0]);
%! assert (size (jac_rmatmul (sparse (6, 4), ones (3, 0))), [0 4]);
%! assert (size (jac_rmatmul (sparse (0, 4), sparse (3, 5))), [0 4]);

%!test
%! % Each way a column is placed, as in jac_matmul's tests: one entry of J,
%! % few products, entries in different rows of X among many output rows
%! % (their products merged, nothing summed), many for the output's rows,
%! % more than the stack holds among many rows, and an output with too many
%! % rows for an accumulator.
%! rand ("seed", 13); randn ("seed", 13);
%! cases = {sprandn(30 * 20, 40, 0.002), randn(20, 5); sprandn(3000 * 10, 40, 1e-4), sprandn(10, 10, 0.4); ...
%!          sprandn(200 * 10, 50, 0.01), sprandn(10, 10, 0.3); ...
%!          sprandn(50 * 40, 20, 0.2), randn(40, 30); ...
%!          sprandn(2e4 * 2, 3, 0.02), randn(2, 30); sprandn(1e4 * 2, 3, 1e-3), randn(2, 50); ...
%!          sprandn(3e5 * 2, 2, 1e-3), sprandn(2, 20, 1)};
%! for k = 1:rows (cases)
%!   [J, B] = deal (cases{k, :});
%!   matchesproduct (jac_rmatmul (J, B), J, B);
%! endfor
