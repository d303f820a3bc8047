% FWDVALUE  A small forward-mode value: a matrix and its derivative matrix.
%
%   X = fwdvalue(value, jac) holds a value and its sparse derivative matrix
%   jac: one row for each element of value in column-major order, one column
%   for each independent variable. X = fwdvalue.independent(U) makes U the
%   independent variables themselves (jac = speye(numel(U))).
%
%   Operations, each derivative matrix from one of the four plug-ins:
%     c .* X, X .* c, X .* Y   jac_rowscale (a scalar X broadcasts), and so
%     c * X, X * c, c scalar   are products with a scalar
%     X ./ c, c ./ X, X ./ Y   jac_rowscale, and X / c for a scalar c
%     X .^ p, p constant       jac_rowscale
%     exp, log, sin, cos, sqrt jac_rowscale, element by element
%     X.'                      jac_transpose
%     X * w, w a vector        jac_matvec
%     A * X, A sparse          jac_lmatmul, after jac_transpose puts X's
%                              elements in the row-by-row order it reads
%     X * B, B a matrix        (B.' * X.').'
%     X * Y                    the product rule over the two above
%     X(i), X(i,j), X(:)       the rows of the derivative matrix of those
%                              elements, in the order of the result
%     reshape(X, ...)          the same derivative matrix
%     X + Y, X - Y, -X, sum(X(:)) via sum(X), and constants mixed in.
%   Anything else (X .^ Y, X \ c, ...) is an error that says so.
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

    function Z = rdivide (X, Y)
      if (! isa (Y, "fwdvalue"))       % X ./ c
        Z = X .* (1 ./ Y);
      elseif (! isa (X, "fwdvalue"))   % c ./ Y: d/dY = -c ./ Y.^2
        Z = elementwise (Y, X ./ Y.value, -X ./ Y.value .^ 2);
      else                             % X ./ Y = X .* (1 ./ Y)
        Z = X .* (1 ./ Y);
      endif
    endfunction

    function Z = mrdivide (X, c)
      if (isa (c, "fwdvalue") || ! isscalar (c))
        error ("fwdvalue: X / B is provided for a constant scalar B only; use X ./ B");
      endif
      Z = X ./ c;
    endfunction

    function Z = power (X, p)
      if (isa (p, "fwdvalue"))
        error ("fwdvalue: X .^ Y is provided for a constant exponent only");
      endif
      Z = elementwise (X, X.value .^ p, p .* X.value .^ (p - 1));
    endfunction

    function Z = exp (X)
      Z = elementwise (X, exp (X.value), exp (X.value));
    endfunction

    function Z = log (X)
      Z = elementwise (X, log (X.value), 1 ./ X.value);
    endfunction

    function Z = sin (X)
      Z = elementwise (X, sin (X.value), cos (X.value));
    endfunction

    function Z = cos (X)
      Z = elementwise (X, cos (X.value), -sin (X.value));
    endfunction

    function Z = sqrt (X)
      Z = elementwise (X, sqrt (X.value), 0.5 ./ sqrt (X.value));
    endfunction

    function Z = transpose (X)
      Z = fwdvalue (X.value.', transposejac (X.jac, rows (X.value)));
    endfunction

    function Z = mtimes (A, X)
      if (isscalar (valueof (A)) || isscalar (valueof (X)))
        Z = A .* X;                    % a product with a scalar is element-wise
      elseif (isa (A, "fwdvalue") && isa (X, "fwdvalue"))
        Z = fwdvalue (A.value * X.value, (A * X.value).jac + (A.value * X).jac);  % the product rule
      elseif (isa (A, "fwdvalue"))
        if (columns (X) == 1)          % X * w
          Z = fwdvalue (A.value * X, matvec (A.jac, X, rows (A.value)));
        else                           % X * B = (B.' * X.').'
          Z = (X.' * A.').';
        endif
      else
        % jac_lmatmul reads X's elements row by row, the column-major order of X.'.
        Z = fwdvalue (A * X.value, lmatmul (sparse (A), transposejac (X.jac, rows (X.value)), rows (X.value)));
      endif
    endfunction

    function varargout = subsref (X, s)
      switch (s(1).type)
        case "()"                      % the rows of J of the chosen elements, in their order
          place = reshape (1:numel (X.value), size (X.value));
          k = place(s(1).subs{:});
          Z = fwdvalue (X.value(s(1).subs{:}), X.jac(k(:), :));
        case "."
          Z = builtin ("subsref", X, s(1));
        otherwise
          error ("fwdvalue: %s indexing is not provided", s(1).type);
      endswitch
      if (numel (s) > 1)
        Z = subsref (Z, s(2:end));
      endif
      varargout = {Z};
    endfunction

    function Z = reshape (X, varargin)
      Z = fwdvalue (reshape (X.value, varargin{:}), X.jac);  % column-major order is kept
    endfunction

    function k = end (X, position, count)
      if (count == 1)
        k = numel (X.value);
      else
        k = size (X.value, position);
      endif
    endfunction

    function s = sum (X)
      s = fwdvalue (sum (X.value(:)), sum (X.jac, 1));
    endfunction
  endmethods
endclassdef

% The value of a fwdvalue or a constant.
function v = valueof (X)
  if (isa (X, "fwdvalue"))
    v = X.value;
  else
    v = X;
  endif
endfunction

% f applied element by element to X, with derivative df = f'(X.value).
function Z = elementwise (X, f, df)
  Z = fwdvalue (f, rowscale (df .* ones (size (X.value)), X.jac, numel (X.value)));
endfunction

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
