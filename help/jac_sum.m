function C = jac_sum(J1, J2, a, b, p1, p2)
% JAC_SUM  Sum of two derivative matrices, or the product rule in one pass.
%
%   C = jac_sum(J1, J2)
%   C = jac_sum(J1, J2, a, b)
%   C = jac_sum(J1, J2, a, b, p1, p2)
%
%   J1 and J2 are sparse derivative matrices of one size: one row for each
%   element of a value, one column for each independent variable. The first
%   form gives J1 + J2, the derivative matrix of the sum of two values; the
%   second gives diag(a) * J1 + diag(b) * J2, the derivative matrix of x .* y
%   (a = y and b = x, each with the rows of J1). a and b are constant vectors,
%   double or logical, full or sparse, with size(J1, 1) rows; only their first
%   column is read.
%
%   An element of a or b takes part as in jac_rowscale: a nonzero (NaN
%   included), a true, or any stored entry of a sparse vector. An element that
%   does not take part contributes no entry from that row of its matrix. C
%   holds an entry wherever an entry of J1 or J2 takes part, even one that
%   sums to exactly zero: its pattern depends on the patterns alone (and on
%   which elements of a and b take part), never on the values, so a caller
%   may reuse it from one Newton step to the next. The host's own J1 + J2
%   drops such an entry: compare with full(C) or nnz(C - R), not
%   isequal(C, R). Each value is, bit for bit, the host's J1 + J2, or
%   a(r) * J1(r, i) + b(r) * J2(r, i), each product formed as jac_rowscale
%   forms it.
%
%   The third form sums chosen rows of J1 and J2, the derivative matrices of
%   X(p1) and Y(p2), without forming them: p1 and p2 are each [] (a 0-by-0
%   array: every row of that matrix, in order) or a row index as jac_rows
%   takes it (a real full double array of whole numbers from 0 to the rows
%   of that matrix, read in column-major order, in any order, with repeats;
%   0 a row of no entries). C is, bit for bit, pattern and values,
%   jac_sum(jac_rows(J1, p1), jac_rows(J2, p2), a, b), with J1 or J2 itself
%   where its index is []: the two have the same rows (numel(p1), or
%   size(J1, 1) where p1 is []) and columns, and a and b have those rows or
%   one element. Where the nonzero elements of an index ascend strictly (a
%   slice such as X(2:end, :), or X(1, :)), each column is read from J as
%   it stands through a map of its rows; any other index is gathered first.
%   jac_sum(J, J, c, 0, p, p) reads J once.
%
%   The rows of each column of J1 and J2 must ascend strictly, as the host
%   stores them. A call of many entries shares its columns among threads
%   (see jacmex_threads) with the same result at any setting.
%
%   Example: a value of 3 elements depending on 2 variables.
%     J1 = sparse([1 0; 0 2; 3 0]);
%     J2 = sparse([-1 4; 0 0; 0 5]);
%     full(jac_sum(J1, J2))                % gives [0 4; 0 2; 3 5]
%     full(jac_sum(J1, J2, [2; 0; 1], [1; 1; 0]))   % gives [1 4; 0 0; 3 0]
%     % J1(2:3, :) - J1(1:2, :), neither slice formed:
%     full(jac_sum(J1, J1, 1, -1, 2:3, 1:2))        % gives [-1 2; 3 -2]
%
%   Errors carry the identifier jacmex:jac_sum:<reason>: other than two,
%   four or six inputs (nargin); J1 or J2 not a real sparse double matrix, a
%   or b not a real double or logical array, or p1 or p2 sparse, complex or
%   of another class than double (class); an element of p1 or p2 NaN,
%   infinite, negative, not a whole number or past the rows of its matrix
%   (value); J1 and J2 (with their indices) of different sizes, or a or b
%   without a column or with other than their rows or one (shape); an
%   output larger than the host can hold (size); the host out of memory
%   (outOfMemory); a sparse input that breaks the storage rules, as another
%   MEX file may make one (malformed).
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
%! J1 = sparse ([1 0; 0 2; 3 0]); J2 = sparse ([-1 4; 0 0; 0 5]);
%! C = jac_sum (J1, J2);
%! assert (full (C), [0 4; 0 2; 3 5]);
%! assert (nnz (C), 5);                       % the entry that sums to 0 is kept
%! assert (full (jac_sum (J1, J2, [2; 0; 1], [1; 1; 0])), [1 4; 0 0; 3 0]);
%! assert (full (jac_sum (J1, J1, 1, -1, 2:3, 1:2)), [-1 2; 3 -2]);
%!error <J1 is 3 by 2 and J2 2 by 2> jac_sum (sparse (3, 2), sparse (2, 2))
