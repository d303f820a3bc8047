function C = jac_transpose(J, d)
% JAC_TRANSPOSE  Derivative matrix of a transposed matrix value.
%
%   C = jac_transpose(J, d)
%
%   J is the sparse derivative matrix of a d-by-a matrix value X: one row for
%   each element of X in column-major order (size(J, 1) == d*a), one column for
%   each independent variable. d is the row count of X, a real scalar (it is
%   truncated toward zero). C is the derivative matrix of X.', listing the
%   elements of the a-by-d transpose in column-major order: the same size and
%   the same stored values as J, every stored entry kept, zeros included.
%
%   Example: X is 2-by-3 and independent, so J is the identity.
%     J = speye(6);
%     C = jac_transpose(J, 2);
%     [r, ~] = find(C);
%     r.'                                  % gives [1 4 2 5 3 6]
%     isequal(C, J(reshape(reshape(1:6, 2, 3).', [], 1), :))   % gives true
%
%   The pivots of its sort are drawn from the C library's rand(), which is
%   reseeded from the clock on every call; the result does not depend on them.
%
%   Errors carry the identifier jacmex:jac_transpose:<reason>: fewer than two
%   inputs (nargin); J not a real sparse double matrix or d not a real numeric
%   scalar (class); d NaN, below 1 or from 2^64 on (value); size(J, 1) not a
%   multiple of d (shape); the host out of memory (outOfMemory); a sparse
%   input that breaks the storage rules, as another MEX file may make one
%   (malformed).
%   Memory that runs out in Octave ends the call with outOfMemory and leaves
%   nothing behind (the MEX flavour's column starts of the output and
%   Octave's copy of its output on return end with Octave's own error); in
%   MATLAB it ends with MATLAB's own out-of-memory error.
%
%   The computation is in the compiled plug-in beside this file; this file
%   holds its help and tests, and runs only when the plug-in is missing.
  jacmex_notbuilt(mfilename('fullpath'));
end

%!test
%! J = speye (6);
%! assert (isequal (jac_transpose (J, 2), J(reshape (reshape (1:6, 2, 3).', [], 1), :)));
%!test
%! % The derivative of X.' for a random X and a random J, against the built-in.
%! J = sprandn (12, 5, 0.5);
%! assert (isequal (jac_transpose (J, 3), J(reshape (reshape (1:12, 3, 4).', [], 1), :)));
%!error <the row count 6 is not a multiple of d = 4> jac_transpose (sparse (6, 1), 4)
