function C = jac_rmatmul(J, B)
% JAC_RMATMUL  Derivative matrix of a matrix value times a constant matrix.
%
%   C = jac_rmatmul(J, B)
%
%   J is the sparse derivative matrix of an m-by-n matrix value X, its
%   elements listed column by column (size(J, 1) == m*n). B is a constant
%   n-by-q double matrix, full or sparse. C is the derivative matrix of X*B,
%   its elements listed column by column: C has m*q rows and the columns of
%   J, and
%
%     C = kron(B.', speye(m)) * J
%
%   With q == 1 it is jac_matvec(J, B).
%
%   Every entry where a stored entry of J meets a stored element of B is
%   stored, even when the sum is exactly zero; every element of a full B
%   counts as stored, zeros too, as in jac_matvec. So the pattern of C depends
%   only on the patterns of J and B. Contributions to an entry are added in
%   the order of J's stored entries and then of B's columns, the first taken
%   as it is, so every value is the one the host's kron(B.', speye(m)) * J
%   gives where the host keeps the entry.
%
%   Example: X*B for an independent 1-by-2 X and B = [1 2; 3 4].
%     C = jac_rmatmul(speye(2), [1 2; 3 4]);
%     full(C)                              % gives [1 3; 2 4]
%
%   A call past the threshold of work shares its columns among threads
%   (see jacmex_threads); the result is the same, bit for bit, at any number
%   of threads.
%
%   Errors carry the identifier jacmex:jac_rmatmul:<reason>: fewer than two
%   inputs (nargin); J not a real sparse double matrix, or B not a real
%   double matrix (class); B without rows, or size(J, 1) not a multiple of
%   size(B, 1) (shape); an output with more rows than the host can index
%   (size); the host out of memory (outOfMemory); a sparse input that breaks
%   the storage rules, as another MEX file may make one, including rows of a
%   sparse B not strictly ascending within a column (malformed).
%   Memory that runs out in Octave ends the call with outOfMemory and leaves
%   nothing behind; in MATLAB it ends with MATLAB's own out-of-memory error.
%
%   The computation is in the compiled plug-in beside this file; this file
%   holds its help and tests, and runs only when the plug-in is missing.
  jacmex_notbuilt(mfilename('fullpath'));
end

%!test
%! assert (full (jac_rmatmul (speye (2), [1 2; 3 4])), [1 3; 2 4]);
%!test
%! % The derivative of X*B for a 3-by-4 X, against kron (B.', speye (3)) * J.
%! J = sprandn (12, 7, 0.4); B = randn (4, 2);
%! assert (full (jac_rmatmul (J, B)), full (kron (B.', speye (3)) * J));
%! assert (full (jac_rmatmul (J, sparse (B))), full (kron (B.', speye (3)) * J));
%!error <not a multiple of the 4 rows of B> jac_rmatmul (sparse (6, 1), ones (4, 2))
