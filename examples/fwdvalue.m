% FWDVALUE  A small forward-mode value: a matrix and its derivative matrix.
%
%   X = fwdvalue(value, jac) holds a value and its sparse derivative matrix
%   jac: one row for each element of value in column-major order, one column
%   for each independent variable. X = fwdvalue.independent(U) makes U the
%   independent variables themselves (jac = speye(numel(U))).
%
%   Operations, each derivative matrix from one of the four plug-ins:
%     c .* X, X .* c, X .* Y   jac_rowscale (a scalar X broadcasts)
%     X .^ 2                   jac_rowscale
%     X.'                      jac_transpose
%     X * w, w a vector        jac_matvec
%     A * X, A sparse          jac_lmatmul, after jac_transpose puts X's
%                              elements in the row-by-row order it reads
%     X * B, B a matrix        (B.' * X.').'
%     X + Y, X - Y, -X, sum(X(:)) via sum(X), and constants mixed in.
%
%   fwdvalue.backend("builtin") computes the same derivative matrices with the
%   host's own sparse algebra instead, for comparison; fwdvalue.backend("mex")
%   goes back to the plug-ins.
%
%   This is example and test code, not part of the plug-ins.
classdef fwdvalue
  properties
    value
    jac
  end

  methods (Static)
    function X = independent (U)
      X = fwdvalue (U, speye (numel (U)));
    endfunction

    function which = backend (choose)
      persistent current;
      if (isempty (current))
        current = "mex";
      endif
      if (nargin > 0)
        current = choose;
      endif
      which = current;
    endfunction
  endmethods

  methods
    function X = fwdvalue (value, jac)
      X.value = value;
      X.jac = jac;
    endfunction

    function Z = plus (X, Y)
      [X, Y] = bothvalues (X, Y);
      Z = fwdvalue (X.value + Y.value, X.jac + Y.jac);
    endfunction

    function Z = minus (X, Y)
      Z = X + (-Y);
    endfunction

    function Z = uminus (X)
      Z = fwdvalue (-X.value, -X.jac);
    endfunction

    function Z = times (X, Y)
      if (! isa (X, "fwdvalue"))
        [X, Y] = deal (Y, X);          % c .* X is X .* c
      endif
      if (! isa (Y, "fwdvalue"))
        Z = fwdvalue (X.value .* Y, rowscale (Y .* ones (size (X.value)), X.jac, numel (X.value)));
      else                             % the product rule
        Z = fwdvalue (X.value .* Y.value, rowscale (Y.value .* ones (size (X.value)), X.jac, numel (X.value)) ...
                                        + rowscale (X.value .* ones (size (Y.value)), Y.jac, numel (Y.value)));
      endif
    endfunction

    function Z = power (X, p)
      assert (isequal (p, 2), "fwdvalue: only .^2 is provided");
      Z = fwdvalue (X.value .^ 2, rowscale (2 * X.value, X.jac, numel (X.value)));
    endfunction

    function Z = transpose (X)
      Z = fwdvalue (X.value.', transposejac (X.jac, rows (X.value)));
    endfunction

    function Z = mtimes (A, X)
      if (isa (A, "fwdvalue") && ! isa (X, "fwdvalue"))
        if (columns (X) == 1)          % X * w
          Z = fwdvalue (A.value * X, matvec (A.jac, X, rows (A.value)));
        else                           % X * B = (B.' * X.').'
          Z = (X.' * A.').';
        endif
        return;
      endif
      assert (! isa (A, "fwdvalue"), "fwdvalue: a product of two values is not provided");
      % jac_lmatmul reads X's elements row by row, the column-major order of X.'.
      Z = fwdvalue (A * X.value, lmatmul (sparse (A), transposejac (X.jac, rows (X.value)), rows (X.value)));
    endfunction

    function s = sum (X)
      s = fwdvalue (sum (X.value(:)), sum (X.jac, 1));
    endfunction
  endmethods
endclassdef

function [X, Y] = bothvalues (X, Y)
  % A constant taking part in a sum has a derivative matrix of zeros.
  if (! isa (X, "fwdvalue"))
    X = fwdvalue (X .* ones (size (Y.value)), sparse (numel (Y.value), columns (Y.jac)));
  endif
  if (! isa (Y, "fwdvalue"))
    Y = fwdvalue (Y .* ones (size (X.value)), sparse (numel (X.value), columns (X.jac)));
  endif
  if (rows (X.jac) == 1 && rows (Y.jac) > 1)
    X.jac = repmat (X.jac, rows (Y.jac), 1);
  elseif (rows (Y.jac) == 1 && rows (X.jac) > 1)
    Y.jac = repmat (Y.jac, rows (X.jac), 1);
  endif
endfunction

% The derivative matrices, by the plug-ins or by the host's sparse algebra.
function C = rowscale (v, J, n)
  if (strcmp (fwdvalue.backend (), "mex"))
    C = jac_rowscale (v(:), J);
  elseif (rows (J) == 1)
    C = sparse (v(:)) * J;
  else
    C = spdiags (v(:), 0, n, n) * J;
  endif
endfunction

function C = transposejac (J, d)
  if (strcmp (fwdvalue.backend (), "mex"))
    C = jac_transpose (J, d);
  else
    C = J(reshape (reshape (1:rows (J), d, []).', [], 1), :);
  endif
endfunction

function C = matvec (J, x, b)
  if (strcmp (fwdvalue.backend (), "mex"))
    C = jac_matvec (J, x);
  else
    C = kron (x.', speye (b)) * J;
  endif
endfunction

function C = lmatmul (A, J, na)
  if (strcmp (fwdvalue.backend (), "mex"))
    C = jac_lmatmul (A, J);
  else
    nx = rows (J) / na;
    C = kron (speye (nx), A) * J(reshape (reshape (1:rows (J), nx, na).', [], 1), :);
  endif
endfunction
