% The native plug-ins (.oct) and the MEX plug-ins give the same results bit
% for bit (a NaN as a NaN), the same recorded capacity, and the same
% refusals, on a table of calls. Run with the variable flavours in the base
% workspace: the native folder, then the MEX folder.

%!function [C, err] = outcome (f, args)
%!  C = []; err = struct ("identifier", "", "message", "");
%!  try
%!    C = f (args{:});
%!  catch e
%!    err = struct ("identifier", e.identifier, "message", e.message);
%!  end_try_catch
%!endfunction

%!test
%! folders = evalin ("base", "flavours");
%! names = pluginnames ();
%! mexdir = tempname ();
%! mkdir (mexdir);
%! for k = 1:numel (names)   % the MEX files under other names, beside the native ones
%!   copyfile (fullfile (folders{2}, [names{k} ".mex"]), fullfile (mexdir, ["mex_" names{k} ".mex"]));
%! endfor
%! addpath (folders{1}, mexdir);
%! unwind_protect
%!   assert (strcmp (fileparts (which ("jac_matvec")), folders{1}));
%!   rand ("seed", 3); randn ("seed", 3);
%!   J = sprandn (60, 40, 0.2); J(3, 5) = NaN; J(7, 9) = -0; J(8, 9) = Inf;
%!   L = sprandn (6000, 3, 0.5);                  % long columns: the quicksort and its draws
%!   A = sprandn (7, 6, 0.4); JX = sprandn (60, 9, 0.3);
%!   v = randn (60, 1); v(4) = 0; v(5) = NaN;
%!   % (No space before a call's parenthesis inside braces: it would split the element.)
%!   calls = {
%!     {"jac_rowscale", v, J}, {"jac_rowscale", sparse(v), J}, {"jac_rowscale", v > 0, J}, ...
%!     {"jac_rowscale", sparse(v > 0), J}, {"jac_rowscale", v, J(1, :)}, {"jac_rowscale", zeros(60, 1), J}, ...
%!     {"jac_rowscale", sparse(60, 1), J}, {"jac_rowscale", [], sparse(1, 0)}, ...
%!     {"jac_transpose", J, 6}, {"jac_transpose", J, 2.9}, {"jac_transpose", L, 60}, {"jac_transpose", sparse(0, 3), 1}, ...
%!     {"jac_matvec", J, randn(6, 1)}, {"jac_matvec", J, sprandn(6, 1, 0.5)}, {"jac_matvec", L, randn(2, 1)}, ...
%!     {"jac_matvec", J, sparse(6, 1)}, {"jac_matvec", sparse(2^40, 1), sparse(2^40, 1)}, ...
%!     {"jac_lmatmul", A, JX}, {"jac_lmatmul", A, sparse(60, 2)}, {"jac_lmatmul", A, sparse(60, 0)}, ...
%!     {"jac_lmatmul", sparse(ones(300, 1)), sparse(ones(1, 5))}, ...
%!     {"jac_rows", J, 3:50}, {"jac_rows", J, randperm(60)}, {"jac_rows", J, [0 5 5 1 60]}, {"jac_rows", J, []}, ...
%!     {"jac_rows", L, randi(6000, 1, 7000)}, {"jac_rows", sparse(2^40, 2), [2^40 1]}, ...
%!     {"jac_rows", J, 61}, {"jac_rows", J, sparse(2)}, {"jac_rows", J}, ...
%!     {"jac_matmul", A, J}, {"jac_matmul", A, JX}, {"jac_matmul", A, sparse(60, 0)}, ...
%!     {"jac_matmul", sparse(ones(300, 1)), sparse(ones(1, 5))}, {"jac_rmatmul", J, randn(6, 3)}, ...
%!     {"jac_rmatmul", J, sprandn(6, 3, 0.5)}, {"jac_rmatmul", L, randn(2, 4)}, {"jac_rmatmul", J, zeros(6, 0)}, ...
%!     {"jac_sum", J, sprandn(60, 40, 0.2)}, {"jac_sum", J, -J}, {"jac_sum", J, J, v, sparse(v)}, ...
%!     {"jac_sum", J, sprandn(60, 40, 0.1), v > 0, zeros(60, 1)}, {"jac_sum", sparse(0, 3), sparse(0, 3)}, ...
%!     {"jac_sum", J, J(:, 1:39)}, {"jac_sum", J, J, v}, {"jac_sum", J, J, v, int8(v)}, ...
%!     {"jac_rowscale", int32(v), J}, {"jac_rowscale", v}, {"jac_transpose", J, NaN}, {"jac_transpose", J, 7}, ...
%!     {"jac_transpose", full(J), 6}, {"jac_matvec", J, true(6, 1)}, {"jac_matvec", J, randn(7, 1)}, ...
%!     {"jac_matvec", J, {1}}, {"jac_lmatmul", A, sparse(61, 2)}, {"jac_lmatmul", sparse(2^32, 1), sparse(2^31, 1)}, ...
%!     {"jac_matmul", A, sparse(61, 2)}, {"jac_matmul", sparse(2^32, 1), sparse(2^31, 1)}, ...
%!     {"jac_rmatmul", J, int32(ones(6, 1))}, {"jac_rmatmul", J, randn(7, 1)}};
%!   for k = 1:numel (calls)
%!     name = calls{k}{1}; args = calls{k}(2:end);
%!     [native, nerr] = outcome (str2func (name), args);
%!     [viamex, merr] = outcome (str2func (["mex_" name]), args);
%!     what = sprintf ("call %d, %s", k, name);
%!     assert (isequal ({nerr.identifier, nerr.message}, {merr.identifier, merr.message}), [what ": " nerr.message " / " merr.message]);
%!     if (isempty (nerr.message))
%!       assert (isequal (size (native), size (viamex)) && nzmax (native) == nzmax (viamex), what);
%!       [i1, j1, x1] = find (native); [i2, j2, x2] = find (viamex);
%!       assert (isequal ([i1, j1], [i2, j2]), what);
%!       assert (isequaln (x1, x2), what);      % every bit but a NaN's payload
%!       assert (isequal (signbit (x1(! isnan (x1))), signbit (x2(! isnan (x2)))), what);
%!     endif
%!   endfor
%! unwind_protect_cleanup
%!   rmpath (folders{1}, mexdir);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (mexdir, "s");
%! end_unwind_protect
