% Sparse arrays that break the storage rules, as another MEX file may make
% them (malformedsparse, built beside the tests): each plug-in that reads
% their rows refuses them with jacmex:<plug-in>:malformed, and Octave lives
% on. Octave's own J.' survives the many copies of one row too.

%!function J = onecolumn (m, rows)
%!  J = malformedsparse (m, 1, [0 numel(rows)], rows, ones (1, numel (rows)));
%!endfunction

%!function mustbemalformed (name, varargin)
%!  try
%!    feval (name, varargin{:});
%!  catch err
%!    assert (err.identifier, ["jacmex:" name ":malformed"]);
%!    return;
%!  end_try_catch
%!  error ("%s was not refused", name);
%!endfunction

%!test
%! many = onecolumn (6, zeros (1, 1e6));  % 1e6 copies of row 0
%! mustbemalformed ("jac_transpose", many, 1);
%! assert (size (many.'), [1 6]);
%! mustbemalformed ("jac_transpose", onecolumn (6, [0 6e9]), 2);
%! mustbemalformed ("jac_transpose", onecolumn (6, [6e9 0]), 2);      % past the rows, and not last
%! mustbemalformed ("jac_matvec", onecolumn (6, [0 6e9]), ones (3, 1));
%! mustbemalformed ("jac_rowscale", ones (6, 1), onecolumn (6, [0 6e9]));
%! mustbemalformed ("jac_rowscale", ones (6, 1), onecolumn (6, [3 1]));
%! mustbemalformed ("jac_rowscale", onecolumn (6, [1 6e9]), onecolumn (6, [0 1 2]));
%! mustbemalformed ("jac_matvec", onecolumn (6, [0 1 2 3]), onecolumn (3, [0 6e9]));
%! mustbemalformed ("jac_lmatmul", sparse ([1; 2]), onecolumn (6, [0 6e9]));
%! mustbemalformed ("jac_lmatmul", onecolumn (2, [0 6e9]), sparse (1));
%! % jac_rows: rows past the count, descending or repeated, with a slice, a
%! % permutation or repeats in p, where every way of finding rows leans on
%! % their order.
%! for p = {1:6, [6 1 2 3 4 5], [1 1 2], 3}
%!   mustbemalformed ("jac_rows", onecolumn (6, [0 6e9]), p{1});
%!   mustbemalformed ("jac_rows", onecolumn (6, [3 1]), p{1});
%!   mustbemalformed ("jac_rows", onecolumn (6, [2 2]), p{1});
%! endfor
%! mustbemalformed ("jac_matmul", sparse ([1; 2]), onecolumn (6, [0 6e9]));
%! mustbemalformed ("jac_matmul", onecolumn (2, [0 6e9]), sparse (1));
%! mustbemalformed ("jac_matmul", onecolumn (2, [1 0]), sparse (1));     % A's rows out of order
%! mustbemalformed ("jac_rmatmul", onecolumn (6, [0 6e9]), ones (3, 1));
%! mustbemalformed ("jac_rmatmul", onecolumn (6, [0 1]), onecolumn (3, [0 6e9]));
%! mustbemalformed ("jac_rmatmul", onecolumn (6, [0 1]), onecolumn (3, [2 1]));
%! mustbemalformed ("jac_sum", onecolumn (6, [0 6e9]), sparse (6, 1));
%! mustbemalformed ("jac_sum", onecolumn (6, [3 1]), onecolumn (6, [3 1]));
%! mustbemalformed ("jac_sum", sparse (6, 1), onecolumn (6, [2 2]), ones (6, 1), ones (6, 1));
%! mustbemalformed ("jac_sum", sparse (6, 1), sparse (6, 1), onecolumn (6, [4 1]), ones (6, 1));
%! % jac_stack: straight, by rounds, merged and sorted.
%! for b = {6, 2, [6 6], [1 1], ones(1, 17)}
%!   parts = repmat ({sparse([1; 0; 0; 0; 0; 1])}, 1, numel (b{1}));
%!   for bad = {onecolumn(6, [0 6e9]), onecolumn(6, [3 1]), onecolumn(6, [2 2])}
%!     parts{end} = bad{1};
%!     mustbemalformed ("jac_stack", b{1}, parts{:});
%!   endfor
%! endfor

%!test
%! % Distinct rows out of order are no breach where the plug-in sorts them.
%! J = onecolumn (6, [4 0 2 5 1 3]);
%! assert (jac_transpose (J, 2), jac_transpose (sparse (ones (6, 1)), 2));
%! assert (full (jac_matvec (J, [1; 10; 100])), [111; 111]);

%!function B = startpast0 (S)
%!  % S with its first column start moved from 0 to 1: the entry before it
%!  % belongs to no column.
%!  [i, ~, s] = find (S);
%!  jc = [0, cumsum(full (sum (S != 0, 1)))];
%!  jc(1) = 1;
%!  B = malformedsparse (rows (S), columns (S), jc, i' - 1, s');
%!endfunction

%!test
%! % A first column that does not start at 0 is refused by every plug-in in
%! % every sparse input.
%! B = malformedsparse (4, 3, [1 2 3 4], [0 1 2 3], [10 20 30 40]);
%! mustbemalformed ("jac_rowscale", [1; 2; 3; 4], B);
%! mustbemalformed ("jac_rowscale", B, sparse (1));
%! mustbemalformed ("jac_transpose", B, 2);
%! mustbemalformed ("jac_matvec", B, [1; 2]);
%! mustbemalformed ("jac_matvec", sparse (4, 1), B);
%! mustbemalformed ("jac_lmatmul", B, sparse (3, 1));
%! mustbemalformed ("jac_lmatmul", sparse (2, 4), B);
%! mustbemalformed ("jac_rows", B, [2 1]);
%! mustbemalformed ("jac_matmul", B, sparse (3, 1));
%! mustbemalformed ("jac_matmul", sparse (2, 4), B);
%! mustbemalformed ("jac_rmatmul", B, [1; 2]);
%! mustbemalformed ("jac_rmatmul", sparse (4, 1), B);
%! mustbemalformed ("jac_sum", B, B);
%! mustbemalformed ("jac_stack", [2 4], [], B);
%! mustbemalformed ("jac_sum", sparse (4, 3), sparse (4, 3), malformedsparse (4, 1, [1 2], [0 1], [10 20]), ones (4, 1));

%!test
%! % The same past the threshold, at one thread and at four: 4e5 entries.
%! old = jacmex_threads ();
%! unwind_protect
%!   rand ("seed", 31);
%!   J = sprand (2000, 80000, 5 / 2000);
%!   A = sprand (50, 100, 0.05);
%!   bad = startpast0 (J);
%!   for t = [1 4]
%!     jacmex_threads (t);
%!     mustbemalformed ("jac_rowscale", rand (2000, 1), bad);
%!     mustbemalformed ("jac_matvec", bad, rand (20, 1));
%!     mustbemalformed ("jac_transpose", bad, 40);
%!     mustbemalformed ("jac_lmatmul", A, bad);
%!     mustbemalformed ("jac_lmatmul", startpast0 (A), J);
%!     mustbemalformed ("jac_rows", bad, 2:2000);
%!     mustbemalformed ("jac_rows", bad, 2000:-1:1);
%!     mustbemalformed ("jac_matmul", A, bad);
%!     mustbemalformed ("jac_matmul", startpast0 (A), J);
%!     mustbemalformed ("jac_rmatmul", bad, rand (20, 3));
%!     mustbemalformed ("jac_rmatmul", J, startpast0 (sprand (20, 3, 0.5)));
%!     mustbemalformed ("jac_sum", J, bad);
%!     mustbemalformed ("jac_sum", bad, bad, rand (2000, 1), rand (2000, 1));
%!     mustbemalformed ("jac_stack", [2000 2000], J, bad);
%!     mustbemalformed ("jac_stack", [1 1], bad, J);
%!   end
%! unwind_protect_cleanup
%!   jacmex_threads (old);
%! end_unwind_protect
