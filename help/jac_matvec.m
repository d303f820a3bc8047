function C = jac_matvec(J, x)
% JAC_MATVEC  Derivative matrix of a matrix value times a constant vector.
%
%   C = jac_matvec(J, x)
%
%   J is the sparse derivative matrix of a b-by-m matrix value A: one row for
%   each element of A in column-major order (size(J, 1) == b*m), one column for
%   each independent variable. x is a constant double vector; its row count is
%   m, and only its first column is read. C is the derivative matrix of A*x, a
%   sparse double matrix of b rows and the columns of J:
%
%     C(r, i) = sum over k of x(k) * J(r + b*(k-1), i)     (1-based r, k)
%
%   For a sparse x only its stored entries take part. Every product of a
%   stored entry of J is stored, even a zero, and sums are formed in the
%   order of J's rows.
%
%   Example: A is 2-by-3 and depends on 2 variables.
%     J = sparse([1 0; 2 5; 0 6; 3 0; 0 7; 4 0]);
%     C = jac_matvec(J, [10; 20; 30]);
%     full(C)                              % gives [10 330; 200 50]
%
%   Errors: a logical x is refused with exactly "Tangorix does not support
%   matrix-(indicator-valued vector) multiplication. Use Subsetting instead
%   of multiplication." and no identifier: the words of Tangorix, the
%   differentiation type these plug-ins were first written for, whose callers
%   match that message. Other refusals carry the identifier
%   jacmex:jac_matvec:<reason>: fewer than two inputs (nargin); J not a real
%   sparse double matrix or x not a real double array (class); x without a
%   row or a column, or size(J, 1) not a multiple of size(x, 1) (shape); the host
%   out of memory (outOfMemory); a sparse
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
%! C = jac_matvec (sparse ([1 0; 2 5; 0 6; 3 0; 0 7; 4 0]), [10; 20; 30]);
%! assert (full (C), [10 330; 200 50]);
%!test
%! % The derivative of A*x, against kron (x.', speye (b)) * J.
%! J = sprandn (12, 7, 0.4); x = randn (4, 1);
%! assert (full (jac_matvec (J, x)), full (kron (x.', speye (3)) * J), 1e-13);
%!error <Tangorix does not support> jac_matvec (sparse (3, 1), true (3, 1))
