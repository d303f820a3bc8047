% JAC_ROWSCALE  Derivative matrix of an element-wise product with a constant.
%
%   C = jac_rowscale(v, J)
%
%   J is the sparse derivative matrix of a value x: one row for each element
%   of x, one column for each independent variable. v is a constant column
%   vector, double or logical, full or sparse; only its first column is used.
%   C is the derivative matrix of v .* x, a sparse double matrix with
%   numel(v) rows and the columns of J:
%
%     - when x has as many elements as v (rows(J) == rows(v)), row r of C is
%       v(r) times row r of J;
%     - when x is a scalar (rows(J) == 1), row r of C is v(r) times that row.
%
%   Only the elements of v that are nonzero (NaN included) and, for a sparse
%   v, its stored entries take part; every product is stored, even a zero.
%
%   Errors: fewer than two inputs; v not a real double or logical array, or
%   without a column; J not a real sparse double matrix; J with neither one
%   row nor as many rows as v; a broadcast output too large to index.
%
%   This file holds the help text only; the computation is in the MEX file.
