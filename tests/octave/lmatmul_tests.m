% Tests of jac_lmatmul in Octave, against kron (speye (Nx), A) * J(q, :).

%!function q = rowsbycolumns (na, nx)
%!  % Element (k, b) of X is row b + nx*k of J and row k + na*b of vec (X), 1-based.
%!  q = reshape (reshape (1:na*nx, nx, na).', [], 1);
%!endfunction

%!test
%! rand ("seed", 4); randn ("seed", 4);
%! for shape = [3 4 1; 5 3 4; 1 1 1; 8 2 7; 40 30 2; 2 50 1]'
%!   ma = shape(1); na = shape(2); nx = shape(3);
%!   for n = [0 1 7 40]
%!     for density = [0 0.1 0.5]
%!       A = sprandn (ma, na, 0.3);
%!       J = sprandn (na * nx, n, density);
%!       C = jac_lmatmul (A, J);
%!       assertjac (C, kron (speye (nx), A) * J(rowsbycolumns (na, nx), :), 1e-13);
%!       if (nnz (C) > 0)
%!         assert (nzmax (C), nnz (C));
%!       endif
%!     endfor
%!   endfor
%! endfor

%!test
%! % The row-mapping example, exactly; and a capacity grown then trimmed.
%! C = jac_lmatmul (sparse ([1 3; 2 4]), sparse ([1; 2; 10; 20]));
%! assert (full (C), [31; 42; 62; 84]);
%! C = jac_lmatmul (sparse ([1; 2; 3]), sparse (5));
%! assert ([nnz(C) nzmax(C)], [3 3]);
%! assert (full (C), [5; 10; 15]);

%!test
%! % Without entries the output keeps its created capacity, nnz(J) + 1.
%! C = jac_lmatmul (sparse ([0 1; 0 1]), sparse ([1 0; 1 3; 0 0; 0 0]));
%! assert ([nnz(C) nzmax(C)], [0 4]);

%!test
%! % Growth never asks past the call's products: one long column among a
%! % million gives its 10,000 entries, where the rule alone would ask for
%! % a million times the capacity.
%! J = sparse (1:5000, 1, 1, 5000, 1e6);
%! C = jac_lmatmul (sparse ([1; 1]), J);
%! assert (size (C), [10000 1e6]);
%! assert ([nnz(C) nzmax(C)], [10000 10000]);
%! assert (C(:, 1), sparse (ones (10000, 1)));
