% JAC_LMATMUL  Derivative matrix of a constant sparse matrix times a matrix value.
%
%   C = jac_lmatmul(A, J)
%
%   A is a constant sparse double matrix, Ma-by-Na. J is the sparse derivative
%   matrix of an Na-by-Nx matrix value X whose elements are listed row by row:
%   element (k, b) of X has its derivatives in row b + Nx*(k-1) of J (1-based
%   b, k), so rows(J) == Na*Nx. C is the derivative matrix of A*X with the
%   elements of the product listed column by column: element (r, b) of A*X has
%   its derivatives in row (b-1)*Ma + r of C. C has Nx*Ma rows and the columns
%   of J; with Nx == 1 it is simply A*J.
%
%   Every entry where a stored entry of A meets a stored entry of J is
%   stored, even when the sum is zero.
%
%   Errors: fewer than two inputs; A or J not a real sparse double matrix;
%   A without columns; rows(J) not a multiple of columns(A); an output with
%   more rows than 64 bits can count.
%
%   This file holds the help text only; the computation is in the MEX file.
