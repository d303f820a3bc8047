function C = jac_stack(b, varargin)
% JAC_STACK  Derivative matrix of a concatenation of values.
%
%   C = jac_stack(b, J1, ..., Jk)
%
%   The derivative matrix of cat(dim, X1, ..., Xk), its rows in the value's
%   own element order (column-major), from the derivative matrices Ji of the
%   parts Xi: one row for each element of Xi, one column for each
%   independent variable. b is a real full double vector of k whole numbers
%   from 0 up, b(i) = prod(size(Xi)(1:dim)), the elements of Xi in one slice
%   of the concatenation; the rounds O = numel(Xi) / b(i), the product of
%   the sizes past dim, are one for every part. Ji is a real sparse double
%   matrix with O * b(i) rows, the same columns for every sparse part, or []
%   for a constant part: O * b(i) rows of no entries. One part at least is
%   sparse; one with b(i) = 0 has no rows.
%
%   C has O * sum(b) rows: for each round o = 0, ..., O-1 and each part in
%   order, the next b(i) rows of Ji. With O = 1 it is vertcat(J1, ..., Jk)
%   (a [] giving b(i) rows of no entries); b = ones(1, k) interleaves the
%   parts' rows, the derivative of [x1; x2; x3] for row vectors xi. Every
%   stored entry of the parts is kept, an exact zero too, with its value bit
%   for bit, so the pattern of C depends on the parts' patterns alone; C
%   holds room for its entries and no more (Octave records room for one at
%   least).
%
%   Example: two values of 2 elements each, depending on 2 variables.
%     J1 = sparse([1 0; 0 2]);
%     J2 = sparse([3 0; 0 4]);
%     full(jac_stack([2 2], J1, J2))  % gives [1 0; 0 2; 3 0; 0 4]
%     full(jac_stack([1 1], J1, J2))  % gives [1 0; 3 0; 0 2; 0 4]
%     full(jac_stack([1 1], J1, []))  % gives [1 0; 0 0; 0 2; 0 0]
%
%   Errors carry the identifier jacmex:jac_stack:<reason>: fewer than two
%   inputs (nargin); b not a real full double array, a part neither a real
%   sparse double matrix nor [], or no part sparse (class); b not a vector
%   of one length for each part, sparse parts of different column counts,
%   a part's rows not a multiple of its b(i) (none for b(i) = 0) or giving
%   another count of rounds, or rounds no sparse part fixes (shape); an
%   element of b NaN, infinite, negative or not a whole number (value); an
%   output larger than the host can hold (size); the host out of memory
%   (outOfMemory); a sparse part that breaks the storage rules, as another
%   MEX file may make one, or whose rows do not ascend strictly in a column
%   (malformed).
%   Memory that runs out in Octave ends the call with outOfMemory and leaves
%   nothing behind (the MEX flavour's column starts of the output and
%   Octave's copy of its output on return end with Octave's own error); in
%   MATLAB it ends with MATLAB's own out-of-memory error.
%
%   Past the threshold of work the columns are filled on the threads
%   jacmex_threads allows. The result is the same, bit for bit, at any
%   setting.
%
%   The computation is in the compiled plug-in beside this file; this file
%   holds its help and tests, and runs only when the plug-in is missing.
  jacmex_notbuilt(mfilename('fullpath'));
end

%!test
%! J1 = sparse ([1 0; 0 2]); J2 = sparse ([3 0; 0 4]);
%! assert (full (jac_stack ([2 2], J1, J2)), [1 0; 0 2; 3 0; 0 4]);
%! assert (full (jac_stack ([1 1], J1, J2)), [1 0; 3 0; 0 2; 0 4]);
%! assert (full (jac_stack ([1 1], J1, [])), [1 0; 0 0; 0 2; 0 0]);
%!test
%! % cat along each dimension, against the built-in stacking of rows.
%! A = sprandn (6, 4, 0.5); B = sprandn (12, 4, 0.5);   % X of 2x3, Y of 2x3x2
%! assert (isequal (jac_stack ([6 6], A, B(1:6, :)), [A; B(1:6, :)]));
%! assert (isequal (jac_stack ([2 2], A, B(1:6, :)), [A(1:2, :); B(1:2, :); A(3:4, :); B(3:4, :); A(5:6, :); B(5:6, :)]));
%!error id=jacmex:jac_stack:shape jac_stack ([2 2], sparse (2, 1), sparse (3, 1))
