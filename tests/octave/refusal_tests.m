% Malformed calls, thrown at the four plug-ins in one Octave process: each is
% refused with a message that names the plug-in, and the process lives on.

%!function mustrefuse (f, varargin)
%!  try
%!    f (varargin{:});
%!  catch err
%!    name = func2str (f);
%!    assert (strncmp (err.message, name, numel (name)) || strncmp (err.message, "Tangorix", 8), err.message);
%!    return;
%!  end_try_catch
%!  error ("%s was not refused", func2str (f));
%!endfunction

%!test
%! J = sparse ([1 0; 2 3; 0 4; 5 0; 0 0; 6 7]);          % 6 by 2
%! others = {[], "abc", {1, 2}, int32([1; 2; 3]), single([1; 2; 3]), [1; 2; 3] + 1i, struct("a", 1)};
%! for k = 1:numel (others)
%!   mustrefuse (@jac_rowscale, others{k}, J);
%!   mustrefuse (@jac_rowscale, ones (6, 1), others{k});
%!   mustrefuse (@jac_transpose, others{k}, 2);
%!   mustrefuse (@jac_transpose, J, others{k});
%!   mustrefuse (@jac_matvec, others{k}, [1; 2; 3]);
%!   mustrefuse (@jac_matvec, J, others{k});
%!   mustrefuse (@jac_lmatmul, others{k}, J);
%!   mustrefuse (@jac_lmatmul, sparse (2, 2), others{k});
%! endfor
%! for f = {@jac_rowscale, @jac_transpose, @jac_matvec, @jac_lmatmul}
%!   mustrefuse (f{1});
%!   mustrefuse (f{1}, J);
%!   mustrefuse (f{1}, full (J), full (J));
%!   mustrefuse (f{1}, J * 1i, J * 1i);
%! endfor
%! mustrefuse (@jac_rowscale, ones (3, 1), J);            % J has neither 1 nor 3 rows
%! mustrefuse (@jac_rowscale, zeros (6, 0), J);           % v has no column
%! mustrefuse (@jac_rowscale, ones (6, 1), sparse (true (6, 2)));
%! mustrefuse (@jac_transpose, J, 4);                     % 4 does not divide 6
%! mustrefuse (@jac_transpose, J, 0.5);
%! mustrefuse (@jac_transpose, J, -2);
%! mustrefuse (@jac_transpose, J, NaN);
%! mustrefuse (@jac_transpose, J, Inf);
%! mustrefuse (@jac_transpose, J, [2 3]);
%! mustrefuse (@jac_transpose, J, true);
%! mustrefuse (@jac_matvec, J, ones (4, 1));              % 4 does not divide 6
%! mustrefuse (@jac_matvec, J, zeros (0, 1));
%! mustrefuse (@jac_matvec, J, zeros (3, 0));
%! mustrefuse (@jac_matvec, J, sparse (3, 0));
%! mustrefuse (@jac_lmatmul, sparse (2, 0), J);
%! mustrefuse (@jac_lmatmul, sparse (2, 4), J);           % 4 does not divide 6

%!test
%! % The refusals carry what was expected and what was given.
%! try
%!   jac_transpose (sparse (6, 2), 4);
%! catch err
%!   assert (err.message, "jac_transpose: the row count 6 is not a multiple of d = 4.");
%! end_try_catch
%! try
%!   jac_matvec (sparse (6, 2), int32 ([1; 2; 3]));
%! catch err
%!   assert (err.message, "jac_matvec: x must be a real double vector; got a 3-by-1 full int32 array.");
%! end_try_catch

%!test
%! % Random combinations: every call returns a real sparse double or raises
%! % an error with a message.
%! rand ("seed", 5);
%! pool = {[], "abc", {1}, int32(2), single(2), 1i, true(3, 1), sparse(true(3, 1)), rand(3, 2), ...
%!         sprand(6, 2, 0.5), sprand(3, 1, 0.5), sprand(1, 4, 0.5), sparse(3, 0), sparse(0, 3), ...
%!         zeros(3, 0), 2, 2.9, 3, NaN, Inf, -1, 0, sparse(2), rand(6, 1), sprand(2, 3, 0.5) + 1i};
%! plugins = {@jac_rowscale, @jac_transpose, @jac_matvec, @jac_lmatmul};
%! for k = 1:2000
%!   f = plugins{randi(4)};
%!   args = pool(randi (numel (pool), 1, randi ([0 3])));
%!   C = [];
%!   try
%!     C = f (args{:});
%!   catch err
%!     assert (! isempty (err.message));
%!     continue;
%!   end_try_catch
%!   assert (issparse (C) && isa (C, "double") && isreal (C));
%! endfor
