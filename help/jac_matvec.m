% JAC_MATVEC  Derivative matrix of a matrix value times a constant vector.
%
%   C = jac_matvec(J, x)
%
%   J is the sparse derivative matrix of a b-by-m matrix value A: one row for
%   each element of A in column-major order (rows(J) == b*m), one column for
%   each independent variable. x is a constant double column of m rows, full
%   or sparse; only its first column is used. C is the derivative matrix of
%   A*x, a sparse double matrix of b rows and the columns of J:
%
%     C(r, i) = sum over k of x(k) * J(r + b*(k-1), i)     (1-based r, k)
%
%   For a sparse x only its stored entries take part. Every product of a
%   stored entry of J is stored, even a zero.
%
%   Errors: a logical x is refused with "Tangorix does not support
%   matrix-(indicator-valued vector) multiplication. Use Subsetting instead
%   of multiplication." Also refused: fewer than two inputs; J not a real
%   sparse double matrix; x not a real double array, or without a row or a
%   column; rows(J) not a multiple of rows(x).
%
%   This file holds the help text only; the computation is in the MEX file.
