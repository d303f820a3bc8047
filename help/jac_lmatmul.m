function C = jac_lmatmul(A, J)
% JAC_LMATMUL  Derivative matrix of a constant sparse matrix times a matrix value.
%
%   C = jac_lmatmul(A, J)
%
%   A is a constant sparse double matrix, Ma-by-Na. J is the sparse derivative
%   matrix of an Na-by-Nx matrix value X whose elements are listed ROW BY ROW:
%   element (k, b) of X has its derivatives in row b + Nx*(k-1) of J (1-based
%   b, k), so size(J, 1) == Na*Nx. C is the derivative matrix of A*X with the
%   elements of the product listed COLUMN BY COLUMN: element (r, b) of A*X has
%   its derivatives in row (b-1)*Ma + r of C. C has Nx*Ma rows and the columns
%   of J; with Nx == 1 it is simply A*J. A derivative matrix that lists X
%   column by column, as every other plug-in here does, is first put in row
%   order by jac_transpose:  C = jac_lmatmul(A, jac_transpose(J, size(X, 1))).
%
%   Every entry where a stored entry of A meets a stored entry of J is
%   stored, even when the sum is zero.
%
%   Example: A*X for a 2-by-2 A and an independent 2-by-1 X.
%     A = sparse([1 2; 0 3]);
%     C = jac_lmatmul(A, speye(2));
%     full(C)                              % gives [1 2; 0 3]
%
%   Errors carry the identifier jacmex:jac_lmatmul:<reason>: fewer than two
%   inputs (nargin); A or J not a real sparse double matrix (class); A without
%   columns, or size(J, 1) not a multiple of size(A, 2) (shape); an output with
%   more rows than the host can index (size); the host out of memory
%   (outOfMemory); a sparse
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
%! assert (full (jac_lmatmul (sparse ([1 2; 0 3]), speye (2))), [1 2; 0 3]);
%!test
%! % A 2-by-3 X listed column by column goes through jac_transpose first.
%! A = sprandn (4, 2, 0.7); J = sprandn (6, 5, 0.5);
%! C = jac_lmatmul (A, jac_transpose (J, 2));
%! assert (full (C), full (kron (speye (3), A) * J), 1e-13);
%!error <not a multiple of the 4 columns of A> jac_lmatmul (sparse (2, 4), sparse (6, 1))
