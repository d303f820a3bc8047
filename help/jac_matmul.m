function C = jac_matmul(A, J)
% JAC_MATMUL  Derivative matrix of a constant sparse matrix times a matrix value.
%
%   C = jac_matmul(A, J)
%
%   A is a constant sparse double matrix, Ma-by-Na. J is the sparse derivative
%   matrix of an Na-by-q matrix value X whose elements are listed column by
%   column, as every other plug-in here lists them: element (k, b) of X has
%   its derivatives in row k + Na*(b-1) of J (1-based k, b), so size(J, 1) ==
%   Na*q. C is the derivative matrix of A*X, its elements listed column by
%   column too: C has q*Ma rows and the columns of J, and
%
%     C = kron(speye(q), A) * J
%
%   with no reordering of J (jac_lmatmul reads X row by row instead). With
%   q == 1 it is simply A*J.
%
%   Every entry where a stored entry of A meets a stored entry of J is
%   stored, even when the sum is exactly zero, so the pattern of C depends
%   only on the patterns of A and J. Contributions to an entry are added in
%   the order of J's stored entries and then of A's, the first taken as it
%   is, so every value is the one the host's kron(speye(q), A) * J gives
%   where the host keeps the entry.
%
%   Example: A*X for a 2-by-2 A and an independent 2-by-2 X.
%     A = sparse([1 2; 0 3]);
%     C = jac_matmul(A, speye(4));
%     full(C)                  % gives blkdiag([1 2; 0 3], [1 2; 0 3])
%
%   A call past the threshold of work shares its columns among threads
%   (see jacmex_threads); the result is the same, bit for bit, at any number
%   of threads.
%
%   Errors carry the identifier jacmex:jac_matmul:<reason>: fewer than two
%   inputs (nargin); A or J not a real sparse double matrix (class); A without
%   columns, or size(J, 1) not a multiple of size(A, 2) (shape); an output with
%   more rows than the host can index (size); the host out of memory
%   (outOfMemory); a sparse input that breaks the storage rules, as another MEX
%   file may make one, including rows of A not strictly ascending within a
%   column (malformed).
%   Memory that runs out in Octave ends the call with outOfMemory and leaves
%   nothing behind; in MATLAB it ends with MATLAB's own out-of-memory error.
%
%   The computation is in the compiled plug-in beside this file; this file
%   holds its help and tests, and runs only when the plug-in is missing.
  jacmex_notbuilt(mfilename('fullpath'));
end

%!test
%! A = sparse ([1 2; 0 3]);
%! assert (full (jac_matmul (A, speye (4))), full (blkdiag (A, A)));
%!test
%! % The derivative of A*X for a 4-by-3 X, against kron (speye (3), A) * J.
%! A = sprandn (5, 4, 0.5); J = sprandn (12, 7, 0.4);
%! assert (full (jac_matmul (A, J)), full (kron (speye (3), A) * J));
%!error <not a multiple of the 4 columns of A> jac_matmul (sparse (2, 4), sparse (6, 1))
