% JAC_TRANSPOSE  Derivative matrix of a transposed matrix value.
%
%   C = jac_transpose(J, d)
%
%   J is the sparse derivative matrix of a d-by-a matrix value X: one row for
%   each element of X in column-major order (rows(J) == d*a), one column for
%   each independent variable. d is the row count of X, a real scalar (it is
%   truncated toward zero). C is the derivative matrix of X.', a sparse
%   double matrix of the same size and the same stored values as J, whose rows
%   are those of J moved to the places of the elements of the transpose.
%
%   The pivots of the sort are drawn from the C library's rand(), which is
%   reseeded from the clock on every call.
%
%   Errors: fewer than two inputs; J not a real sparse double matrix; d not a
%   real numeric scalar, not finite or below 1; rows(J) not a multiple of d.
%
%   This file holds the help text only; the computation is in the MEX file.
