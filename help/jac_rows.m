function C = jac_rows(J, p)
% JAC_ROWS  Derivative matrix of chosen elements of a value: J(p, :).
%
%   C = jac_rows(J, p)
%
%   J is the sparse derivative matrix of a value X: one row for each element
%   of X, one column for each independent variable. p is a real full double
%   array of row numbers of J, whole numbers from 1 to size(J, 1), or 0; its
%   elements are read in column-major order, in any order and with repeats.
%   C is the derivative matrix of X(p): numel(p) rows and the columns of J,
%   row k of C being row p(k) of J, every stored entry kept (zeros
%   included) with its value bit for bit. A p(k) of 0 gives a row with no
%   entries: the derivative of a constant element, with no zero row appended
%   to J. C(p ~= 0, :) equals J(p(p ~= 0), :) exactly, and C holds room for
%   its entries and no more (Octave records room for one at least).
%
%   Example: X has 4 elements and depends on 2 variables.
%     J = sparse([1 0; 2 3; 0 4; 5 0]);
%     C = jac_rows(J, [4; 0; 2; 2]);
%     full(C)                              % gives [5 0; 0 0; 2 3; 2 3]
%     isequal(jac_rows(J, 2:3), J(2:3, :)) % gives true
%
%   Errors carry the identifier jacmex:jac_rows:<reason>: fewer than two
%   inputs (nargin); J not a real sparse double matrix, or p sparse, complex
%   or of another class than double (class); an element of p NaN, infinite,
%   negative, not a whole number or past size(J, 1) (value); the host out of
%   memory (outOfMemory); a sparse input that breaks the storage rules, as
%   another MEX file may make one, or whose rows do not ascend strictly in a
%   column (malformed).
%   Memory that runs out in Octave ends the call with outOfMemory and leaves
%   nothing behind (the MEX flavour's column starts of the output and
%   Octave's copy of its output on return end with Octave's own error); in
%   MATLAB it ends with MATLAB's own out-of-memory error.
%
%   Past the threshold of work the columns are counted and then filled on
%   the threads jacmex_threads allows; where p's nonzero elements descend
%   somewhere, columns of more than 512 entries are sorted on the calling
%   thread. The result is the same, bit for bit, at any setting.
%
%   The computation is in the compiled plug-in beside this file; this file
%   holds its help and tests, and runs only when the plug-in is missing.
  jacmex_notbuilt(mfilename('fullpath'));
end

%!test
%! J = sparse ([1 0; 2 3; 0 4; 5 0]);
%! assert (full (jac_rows (J, [4; 0; 2; 2])), [5 0; 0 0; 2 3; 2 3]);
%!test
%! % A slice, a permutation and repeats, against the built-in.
%! J = sprandn (12, 5, 0.5);
%! for p = {2:11, randperm(12), [3 3 1 12 1]}
%!   assert (isequal (jac_rows (J, p{1}), J(p{1}, :)));
%! endfor
%!error id=jacmex:jac_rows:value jac_rows (sparse (3, 1), 1.5)
