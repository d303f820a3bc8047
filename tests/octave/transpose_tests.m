% Tests of jac_transpose in Octave: a row permutation of J.

%!function p = transposeperm (d, a)
%!  % Row s + a*r of the transpose is row r + d*s of X, 1-based.
%!  p = reshape (reshape (1:d*a, d, a).', [], 1);
%!endfunction

%!test
%! rand ("seed", 2); randn ("seed", 2);
%! for da = [1 1; 1 9; 9 1; 2 3; 3 40; 50 40; 7 0]'
%!   d = da(1); a = da(2);
%!   for n = [0 1 4 30]
%!     for density = [0 0.1 0.5 1]
%!       J = sprandn (d * a, n, density);
%!       C = jac_transpose (J, d);
%!       assertjac (C, J(transposeperm (d, a), :), 0);
%!       assert (nzmax (C), max (nnz (J), 1));
%!     endfor
%!   endfor
%! endfor

%!test
%! % d is truncated: 2.9 acts as 2; NaN values keep their places.
%! J = sparse ([0 1; 1 0; 0 0; 1 1; 0 0; 2 0]);
%! J(6, 2) = NaN;
%! assertjac (jac_transpose (J, 2.9), J(transposeperm (2, 3), :), 0);
