% Tests of jac_rowscale in Octave, against Octave's own sparse algebra.

%!function R = builtin (v, J)
%!  v = double (v(:,1));
%!  if (rows (J) == 1)
%!    R = sparse (v) * J;
%!  else
%!    R = spdiags (v, 0, rows (v), rows (v)) * J;
%!  endif
%!endfunction

%!test
%! rand ("seed", 1); randn ("seed", 1);
%! for m0 = [1 2 7 40 300]
%!   for n = [0 1 5 60]
%!     for density = [0 0.05 0.3 1]
%!       J = sprandn (m0, n, density);
%!       B = sprandn (1, n, density);
%!       vd = randn (m0, 2); vd(rand (m0, 1) < 0.3, 1) = 0;
%!       vs = sprandn (m0, 2, 0.4);
%!       vl = rand (m0, 1) < 0.5;
%!       for v = {vd, vs, vl, sparse(vl)}
%!         assertjac (jac_rowscale (v{1}, J), builtin (v{1}, J), 0);
%!         assertjac (jac_rowscale (v{1}, B), builtin (v{1}, B), 0);
%!       endfor
%!     endfor
%!   endfor
%! endfor

%!test
%! % NaN in v takes part; a stored false of a sparse logical does not exist in Octave.
%! J = sparse ([1 0; 2 3; 0 4]);
%! C = jac_rowscale ([NaN; 0; -1], J);
%! assert (nnz (C), 2);
%! assert (isnan (C(1,1)) && C(3,2) == -4);

%!test
%! % The output is trimmed to its count; without entries it keeps its capacity.
%! J = sparse ([1 0; 2 3; 0 4]);
%! C = jac_rowscale ([1; 1; 1], J);
%! assert (nzmax (C), nnz (C));
%! C = jac_rowscale ([0; 0; 0], J);
%! assert ([nnz(C) nzmax(C)], [0 4]);
%! C = jac_rowscale ([0; 2; 0], sparse ([1 0 2]));
%! assert ([nnz(C) nzmax(C)], [2 2]);        % broadcast: present elements times nnz(J)
%! C = jac_rowscale ([0; 0; 0], sparse ([1 0 2]));
%! assert ([nnz(C) nzmax(C)], [0 1]);        % none present: 0 asked, which Octave records as 1

%!test
%! % Products that underflow stay stored as explicit zeros.
%! C = jac_rowscale ([1e-200; 1], sparse ([1e-200; 2]));
%! assert ([nnz(C) full(C(1))], [2 0]);
