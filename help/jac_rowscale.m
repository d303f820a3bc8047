function C = jac_rowscale(v, J)
% JAC_ROWSCALE  Derivative matrix of an element-wise product with a constant.
%
%   C = jac_rowscale(v, J)
%
%   J is the sparse derivative matrix of a value x: one row for each element
%   of x, one column for each independent variable. v is a constant vector,
%   double or logical, full or sparse; only its first column is read. C is the
%   derivative matrix of v .* x, a sparse double matrix with size(v, 1) rows and
%   the columns of J:
%
%     - when x has as many elements as v (size(J, 1) == size(v, 1)), row r of C is
%       v(r) times row r of J;
%     - when x is a scalar (size(J, 1) == 1), row r of C is v(r) times that row.
%
%   Only the elements of v that are nonzero (NaN included) and, for a sparse
%   v, its stored entries take part. Every product that is formed is stored,
%   even one that comes out as zero, so C may hold explicit zeros where the
%   host's own v .* J would not: compare with full(C) or nnz(C - R), not
%   isequal(C, R).
%
%   Example: x has 3 elements and depends on 2 variables.
%     J = sparse([1 0; 2 3; 0 4]);
%     C = jac_rowscale([10; 0; -1], J);
%     full(C)                              % gives [10 0; 0 0; 0 -4]
%
%   Errors carry the identifier jacmex:jac_rowscale:<reason>: fewer than two
%   inputs (nargin); v not a real double or logical array, or J not a real
%   sparse double matrix (class); v without a column, or J with neither one
%   row nor size(v, 1) rows (shape); an output larger than the host can hold
%   (size); the host out of memory (outOfMemory); a sparse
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
%! C = jac_rowscale ([10; 0; -1], sparse ([1 0; 2 3; 0 4]));
%! assert (full (C), [10 0; 0 0; 0 -4]);
%!test
%! % Broadcast: a scalar x; a stored zero of a sparse v still takes part.
%! C = jac_rowscale (sparse ([2; 0; 3]), sparse ([5 0 -1]));
%! assert (full (C), [10 0 -2; 0 0 0; 15 0 -3]);
%!error <J has 2 rows; expected 1 or the 3 rows of v> jac_rowscale (ones (3, 1), sparse (2, 2))
