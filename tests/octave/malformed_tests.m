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
%! mustbemalformed ("jac_matvec", onecolumn (6, [0 6e9]), ones (3, 1));
%! mustbemalformed ("jac_rowscale", ones (6, 1), onecolumn (6, [0 6e9]));
%! mustbemalformed ("jac_rowscale", ones (6, 1), onecolumn (6, [3 1]));
%! mustbemalformed ("jac_rowscale", onecolumn (6, [1 6e9]), onecolumn (6, [0 1 2]));
%! mustbemalformed ("jac_matvec", onecolumn (6, [0 1 2 3]), onecolumn (3, [0 6e9]));
%! mustbemalformed ("jac_lmatmul", sparse ([1; 2]), onecolumn (6, [0 6e9]));
%! mustbemalformed ("jac_lmatmul", onecolumn (2, [0 6e9]), sparse (1));

%!test
%! % Distinct rows out of order are no breach where the plug-in sorts them.
%! J = onecolumn (6, [4 0 2 5 1 3]);
%! assert (jac_transpose (J, 2), jac_transpose (sparse (ones (6, 1)), 2));
%! assert (full (jac_matvec (J, [1; 10; 100])), [111; 111]);
