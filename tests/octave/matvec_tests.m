% Tests of jac_matvec in Octave, against kron (x.', speye (b)) * J.

%!test
%! rand ("seed", 3); randn ("seed", 3);
%! for bm = [1 1; 1 30; 30 1; 2 3; 20 25; 200 3]'
%!   b = bm(1); m1 = bm(2);
%!   for n = [0 1 6]
%!     for density = [0 0.1 0.6]
%!       J = sprandn (b * m1, n, density);
%!       for x = {randn(m1, 2), sprandn(m1, 1, 0.5), sparse(m1, 1)}
%!         x = x{1};
%!         C = jac_matvec (J, x);
%!         assertjac (C, kron (x(:,1).', speye (b)) * J, 1e-13);
%!         if (nnz (C) > 0)
%!           assert (nzmax (C), nnz (C));
%!         else
%!           assert (nzmax (C), max (nnz (J), 1));
%!         endif
%!       endfor
%!     endfor
%!   endfor
%! endfor

%!test
%! % The worked example, exactly.
%! J = sparse ([1 0; 2 5; 0 6; 3 0; 0 7; 4 0]);
%! C = jac_matvec (J, [10; 20; 30]);
%! assert (full (C), [10 330; 200 50]);
%! assert (nzmax (C), 4);

%!test
%! % A dense x with zeros still stores a product for every entry of J.
%! C = jac_matvec (sparse ([1; 2; 3]), 0);
%! assert ([nnz(C) nzmax(C)], [3 3]);

%!test
%! % A logical x is refused with the host-side type's message.
%! msg = "Tangorix does not support matrix-(indicator-valued vector) multiplication. Use Subsetting instead of multiplication.";
%! for x = {true(3, 1), sparse([true; false; true])}
%!   lasterr ("");
%!   try
%!     jac_matvec (sparse (magic (3)), x{1});
%!     error ("not refused");
%!   catch
%!   end_try_catch
%!   assert (lasterr (), msg);
%! endfor
