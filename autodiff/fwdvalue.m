classdef fwdvalue
% FWDVALUE  A small forward-mode value: a matrix and its derivative matrix.
%
%   X = fwdvalue(value, jac) holds a real double array value and its sparse
%   derivative matrix jac: one row for each element of value in column-major
%   order (numel(value) rows), one column for each independent variable.
%   X = fwdvalue.independent(U) makes U the independent variables themselves
%   (jac = speye(numel(U))). X.value and X.jac read them; they are not
%   assigned to.
%
%   Each operation gives the value the same operation gives on X.value, with
%   its derivative matrix, each from one of the four plug-ins:
%     X + Y, X - Y, -X, +X     the sum of the derivative matrices
%     X .* Y, X ./ Y, X .\ Y   jac_rowscale (the product rule); a constant
%                              may stand for either operand, and a scalar, a
%                              row and a column broadcast as for the value
%     X .^ p, c .^ X           jac_rowscale, for a constant p, and for a
%                              constant c > 0
%     X * c, c * X, X / c,     the same, for a scalar c (or a scalar X); X ^ p
%     c \ X, X ^ p             for a scalar X
%     exp log log10 log1p expm1 sqrt abs sin cos tan asin acos atan sinh cosh
%     tanh                     jac_rowscale, element by element
%     X.', X'                  jac_transpose (the values are real)
%     X * w, w a vector        jac_matvec
%     A * X, A a matrix        jac_lmatmul, after jac_transpose puts X's
%                              elements in the row-by-row order it reads
%     X * B, B a matrix        (B.' * X.').'
%     X * Y                    the product rule over the two above
%     sum(X), sum(X, dim),     jac_lmatmul with the sparse matrix that sums
%     mean(X), mean(X, dim)    the elements
%     X(i), X(i, j), X(:), X(end), reshape, repmat, permute, squeeze,
%     circshift, flip, fliplr, flipud, diag, triu, tril, [X, Y], [X; Y], cat
%                              the rows of the derivative matrix of the
%                              elements the result holds, in its order
%     X(i) = Y, X(i, j) = Y, X(i) = []
%                              assignment into the value, the derivative
%                              matrix's rows with it (X grows as the value
%                              does, its new elements constant zeros)
%     size (every form), numel, length, ndims, isempty, isscalar, isvector,
%     isrow, iscolumn, ismatrix, end
%                              the answer for the value
%     disp, display            the value's size and its derivative matrix's
%   These raise an error with the identifier fwdvalue:<operation> that says
%   they are not provided: double, single and logical (which would drop the
%   derivative; MATLAB calls double in A(i) = X for a double A), ==, ~=, <,
%   >, <=, >= (compare X.value), X .^ Y and X ^ Y of two values, A / X,
%   A \ X and X ^ p of matrices, X{i}, X.name = ..., max, min, sort, prod,
%   cumsum, norm, floor, ceil, round, fix and sign, arrays of fwdvalue objects
%   (fwdvalue() with no value), and sum with an option in place of a
%   dimension. Two of these reach the user through Octave's own error in
%   Octave: X.name = ... for a value that is not a scalar (Octave refuses a
%   field assignment where numel is not 1), and a refusal inside [X, Y]
%   ("fwdvalue/horzcat method failed"). Other functions of the host refuse a
%   fwdvalue with their own error, or (class, isa, isobject) see the object.
%
%   fwdvalue.backend('builtin') computes the same derivative matrices with the
%   host's own sparse algebra instead, for comparison; fwdvalue.backend('mex')
%   goes back to the plug-ins.
%
%   This is example and test code, not part of the plug-ins.
  properties (SetAccess = private)
    value
    jac
  end

  methods (Static)
    function X = independent(U)
      X = fwdvalue(U, speye(numel(U)));
    end

    function which = backend(choose)
      persistent current;
      if isempty(current)
        current = 'mex';
      end
      if nargin > 0
        if ~any(strcmp(choose, {'mex', 'builtin'}))
          error('fwdvalue:backend', 'fwdvalue: the backend is ''mex'' or ''builtin''');
        end
        current = choose;
      end
      which = current;
    end
  end

  methods
    function X = fwdvalue(value, jac)
      if nargin < 2                    % also what MATLAB calls to fill an array of objects
        error('fwdvalue:fwdvalue', ['fwdvalue: fwdvalue(value, jac) needs a value and its derivative ', ...
              'matrix; arrays of fwdvalue objects are not provided (one holds a whole array)']);
      end
      if ~(isnumeric(value) || islogical(value)) || ~isreal(value)
        error('fwdvalue:fwdvalue', 'fwdvalue: the value must be a real array, not a %s %s', ...
              complexity(value), class(value));
      end
      if ~(isnumeric(jac) || islogical(jac)) || ~isreal(jac) || ndims(jac) ~= 2 || size(jac, 1) ~= numel(value)
        error('fwdvalue:fwdvalue', ['fwdvalue: the derivative matrix must be a real matrix with a row ', ...
              'for each of the %d elements of the value, not a %s %s with %d rows'], numel(value), ...
              complexity(jac), class(jac), size(jac, 1));
      end
      X.value = full(double(value));
      X.jac = sparse(double(jac));
    end

    function Z = plus(X, Y)
      v = valueof(X) + valueof(Y);
      n = nvars('plus', X, Y);
      Z = fwdvalue(v, expandedjac(X, size(v), n) + expandedjac(Y, size(v), n));
    end

    function Z = minus(X, Y)
      Z = X + (-Y);
    end

    function Z = uminus(X)
      Z = fwdvalue(-X.value, -X.jac);
    end

    function Z = uplus(X)
      Z = X;
    end

    function Z = times(X, Y)
      v = valueof(X) .* valueof(Y);
      n = nvars('times', X, Y);
      Z = fwdvalue(v, productjac(valueof(Y), X, size(v), n) + productjac(valueof(X), Y, size(v), n));
    end

    function Z = rdivide(X, Y)
      v = valueof(X) ./ valueof(Y);    % d(x/y) = dx / y - (x/y) / y dy
      n = nvars('rdivide', X, Y);
      Z = fwdvalue(v, productjac(1 ./ valueof(Y), X, size(v), n) + productjac(-v ./ valueof(Y), Y, size(v), n));
    end

    function Z = ldivide(X, Y)
      Z = Y ./ X;
    end

    function Z = mrdivide(X, c)
      if ~isscalar(valueof(c))
        error('fwdvalue:mrdivide', 'fwdvalue: X / B is provided for a scalar B only; use X ./ B');
      end
      Z = X ./ c;
    end

    function Z = mldivide(c, X)
      if ~isscalar(valueof(c))
        error('fwdvalue:mldivide', 'fwdvalue: A \\ X is provided for a scalar A only; use A .\\ X');
      end
      Z = X ./ c;
    end

    function Z = power(X, p)
      if isa(X, 'fwdvalue') && isa(p, 'fwdvalue')
        error('fwdvalue:power', 'fwdvalue: X .^ Y of two fwdvalues is not provided; X .^ p for a constant exponent p is');
      elseif ~isa(X, 'fwdvalue') && ~all(X(:) > 0)
        error('fwdvalue:power', 'fwdvalue: c .^ X is provided for a constant c > 0 only');
      end
      v = valueof(X) .^ valueof(p);
      checkreal(v);
      n = nvars('power', X, p);
      if isa(X, 'fwdvalue')            % d(x^p) = p x^(p-1) dx
        Z = fwdvalue(v, productjac(p .* X.value .^ (p - 1), X, size(v), n));
      else                             % d(c^x) = log(c) c^x dx
        Z = fwdvalue(v, productjac(log(X) .* v, p, size(v), n));
      end
    end

    function Z = mpower(X, p)
      if ~isscalar(valueof(X)) || ~isscalar(valueof(p))
        error('fwdvalue:mpower', 'fwdvalue: X ^ p is provided for a scalar X and p only; use X .^ p or X * X');
      end
      Z = X .^ p;
    end

    function Z = exp(X)
      Z = elementwise(X, exp(X.value), exp(X.value));
    end

    function Z = log(X)
      Z = elementwise(X, log(X.value), 1 ./ X.value);
    end

    function Z = log10(X)
      Z = elementwise(X, log10(X.value), 1 ./ (X.value * log(10)));
    end

    function Z = log1p(X)
      Z = elementwise(X, log1p(X.value), 1 ./ (1 + X.value));
    end

    function Z = expm1(X)
      Z = elementwise(X, expm1(X.value), exp(X.value));
    end

    function Z = sqrt(X)
      Z = elementwise(X, sqrt(X.value), 0.5 ./ sqrt(X.value));
    end

    function Z = abs(X)
      Z = elementwise(X, abs(X.value), sign(X.value));
    end

    function Z = sin(X)
      Z = elementwise(X, sin(X.value), cos(X.value));
    end

    function Z = cos(X)
      Z = elementwise(X, cos(X.value), -sin(X.value));
    end

    function Z = tan(X)
      Z = elementwise(X, tan(X.value), 1 + tan(X.value) .^ 2);
    end

    function Z = asin(X)
      Z = elementwise(X, asin(X.value), 1 ./ sqrt(1 - X.value .^ 2));
    end

    function Z = acos(X)
      Z = elementwise(X, acos(X.value), -1 ./ sqrt(1 - X.value .^ 2));
    end

    function Z = atan(X)
      Z = elementwise(X, atan(X.value), 1 ./ (1 + X.value .^ 2));
    end

    function Z = sinh(X)
      Z = elementwise(X, sinh(X.value), cosh(X.value));
    end

    function Z = cosh(X)
      Z = elementwise(X, cosh(X.value), sinh(X.value));
    end

    function Z = tanh(X)
      Z = elementwise(X, tanh(X.value), 1 - tanh(X.value) .^ 2);
    end

    function Z = transpose(X)
      Z = fwdvalue(X.value.', transposejac(X.jac, size(X.value, 1)));
    end

    function Z = ctranspose(X)
      Z = X.';                         % the values are real
    end

    function Z = mtimes(A, X)
      if isscalar(valueof(A)) || isscalar(valueof(X))
        Z = A .* X;                    % a product with a scalar is element-wise
      elseif isa(A, 'fwdvalue') && isa(X, 'fwdvalue')
        dA = A * X.value;              % the product rule
        dX = A.value * X;
        Z = fwdvalue(A.value * X.value, dA.jac + dX.jac);
      elseif isa(A, 'fwdvalue')
        if size(X, 2) == 1             % X * w
          Z = fwdvalue(A.value * X, matvec(A.jac, X, size(A.value, 1)));
        else                           % X * B = (B.' * X.').'
          Z = (X.' * A.').';
        end
      else
        % jac_lmatmul reads X's elements row by row, the column-major order of X.'.
        Z = fwdvalue(A * X.value, lmatmul(sparse(A), transposejac(X.jac, size(X.value, 1)), size(X.value, 1)));
      end
    end

    function Z = sum(X, dim)
      if nargin < 2 && isequal(size(X.value), [0 0])
        Z = fwdvalue(0, sparse(1, size(X.jac, 2)));   % sum([]) is 0
        return;
      elseif nargin < 2
        dim = firstdim(X.value);
      elseif ~(isnumeric(dim) && isscalar(dim) && dim >= 1 && dim == fix(dim))
        error('fwdvalue:sum', 'fwdvalue: sum(X, dim) is provided for a dimension dim only');
      end
      sz = size(X.value);
      sz(end+1:dim) = 1;
      before = prod(sz(1:dim-1));
      after = prod(sz(dim+1:end));
      % S sums the elements (i, k, j) over k: element i + before*(j-1) of the sum.
      S = kron(speye(after), kron(ones(1, sz(dim)), speye(before)));
      if isempty(S)
        J = sparse(size(S, 1), size(X.jac, 2));
      else
        J = lmatmul(S, X.jac, size(S, 2));
      end
      Z = fwdvalue(sum(X.value, dim), J);
    end

    function Z = mean(X, dim)
      if nargin < 2
        dim = firstdim(X.value);
      end
      Z = sum(X, dim) / size(X.value, dim);
    end

    function varargout = subsref(X, s)
      switch s(1).type
        case '()'
          Z = rearranged(X, @(a) a(s(1).subs{:}));
        case '.'
          Z = builtin('subsref', X, s(1));
        otherwise
          error('fwdvalue:subsref', 'fwdvalue: %s indexing is not provided', s(1).type);
      end
      if numel(s) > 1
        Z = subsref(Z, s(2:end));
      end
      varargout = {Z};
    end

    function X = subsasgn(X, s, Y)
      if ~strcmp(s(1).type, '()') || numel(s) > 1
        error('fwdvalue:subsasgn', ['fwdvalue: X(i) = Y and X(i, j) = Y are provided; X.value and ', ...
              'X.jac are not assigned to, nor parts of them']);
      end
      if isa(X, 'fwdvalue') && builtin('numel', X) ~= 1   % Octave's W(i) = Y for a new W
        error('fwdvalue:subsasgn', ['fwdvalue: arrays of fwdvalue objects are not provided: assign into ', ...
              'a fwdvalue, such as fwdvalue(zeros(m, n), sparse(m*n, nvars))']);
      end
      n = nvars('subsasgn', X, Y);
      v = valueof(X);
      w = valueof(Y);
      m = numel(v);
      rows = reshape(1:m, size(v));
      % The same assignment on the value (the host's own checks and growth)
      % and on the numbers of the rows of [X.jac; Y's; a zero row].
      if isequal(size(w), [0 0]) && isa(w, 'double')
        v(s.subs{:}) = [];             % X(i) = [] deletes (Octave: only a literal [] does)
        rows(s.subs{:}) = [];
      else
        v(s.subs{:}) = w;
        rows(s.subs{:}) = m + reshape(1:numel(w), size(w));
      end
      rows(rows == 0) = m + numel(w) + 1;   % new elements are constant zeros
      J = [jacof(X, n); jacof(Y, n); sparse(1, n)];
      X = fwdvalue(v, J(rows(:), :));
    end

    function n = numArgumentsFromSubscript(~, ~, ~)
      n = 1;                           % MATLAB: X(i) gives one fwdvalue
    end

    function k = end(X, position, count)
      sz = size(X.value);
      sz(end+1:count) = 1;
      if position == count             % the last index covers the remaining dimensions
        k = prod(sz(position:end));
      else
        k = sz(position);
      end
    end

    function Z = reshape(X, varargin)
      Z = fwdvalue(reshape(X.value, varargin{:}), X.jac);  % column-major order is kept
    end

    function Z = repmat(X, varargin)
      Z = rearranged(X, @(a) repmat(a, varargin{:}));
    end

    function Z = permute(X, order)
      Z = rearranged(X, @(a) permute(a, order));
    end

    function Z = squeeze(X)
      Z = rearranged(X, @squeeze);
    end

    function Z = circshift(X, varargin)
      Z = rearranged(X, @(a) circshift(a, varargin{:}));
    end

    function Z = flip(X, varargin)
      Z = rearranged(X, @(a) flip(a, varargin{:}));
    end

    function Z = fliplr(X)
      Z = rearranged(X, @fliplr);
    end

    function Z = flipud(X)
      Z = rearranged(X, @flipud);
    end

    function Z = diag(X, varargin)
      Z = rearranged(X, @(a) diag(a, varargin{:}));
    end

    function Z = triu(X, varargin)
      Z = rearranged(X, @(a) triu(a, varargin{:}));
    end

    function Z = tril(X, varargin)
      Z = rearranged(X, @(a) tril(a, varargin{:}));
    end

    function Z = horzcat(varargin)
      Z = concatenated(2, varargin);
    end

    function Z = vertcat(varargin)
      Z = concatenated(1, varargin);
    end

    function Z = cat(dim, varargin)
      Z = concatenated(dim, varargin);
    end

    function varargout = size(X, varargin)
      [varargout{1:max(nargout, 1)}] = size(X.value, varargin{:});
    end

    function n = numel(X, varargin)
      n = numel(X.value, varargin{:});
    end

    function n = length(X)
      n = length(X.value);
    end

    function n = ndims(X)
      n = ndims(X.value);
    end

    function answer = isempty(X)
      answer = isempty(X.value);
    end

    function answer = isscalar(X)
      answer = isscalar(X.value);
    end

    function answer = isvector(X)
      answer = isvector(X.value);
    end

    function answer = isrow(X)
      answer = isrow(X.value);
    end

    function answer = iscolumn(X)
      answer = iscolumn(X.value);
    end

    function answer = ismatrix(X)
      answer = ismatrix(X.value);
    end

    function disp(X)
      sz = sprintf('-by-%d', size(X.value));
      fprintf('  a %s fwdvalue of %d independent variables (%d stored derivatives); its value:\n', ...
              sz(5:end), size(X.jac, 2), nnz(X.jac));
      disp(X.value);
    end

    function display(X)
      name = inputname(1);
      if isempty(name)
        name = 'ans';
      end
      fprintf('%s =\n\n', name);
      disp(X);
      fprintf('\n');
    end

    % Not provided: each says so, under its own identifier.
    function varargout = double(varargin) %#ok<STOUT>
      notprovided('double', 'double(X) would drop the derivative; X.value is the value');
    end

    function varargout = single(varargin) %#ok<STOUT>
      notprovided('single', 'single(X) would drop the derivative; X.value is the value');
    end

    function varargout = logical(varargin) %#ok<STOUT>
      notprovided('logical', 'logical(X) would drop the derivative; test X.value');
    end

    function varargout = eq(varargin) %#ok<STOUT>
      notprovided('eq', 'compare X.value');
    end

    function varargout = ne(varargin) %#ok<STOUT>
      notprovided('ne', 'compare X.value');
    end

    function varargout = lt(varargin) %#ok<STOUT>
      notprovided('lt', 'compare X.value');
    end

    function varargout = gt(varargin) %#ok<STOUT>
      notprovided('gt', 'compare X.value');
    end

    function varargout = le(varargin) %#ok<STOUT>
      notprovided('le', 'compare X.value');
    end

    function varargout = ge(varargin) %#ok<STOUT>
      notprovided('ge', 'compare X.value');
    end

    function varargout = max(varargin) %#ok<STOUT>
      notprovided('max', 'pick the elements by indexing');
    end

    function varargout = min(varargin) %#ok<STOUT>
      notprovided('min', 'pick the elements by indexing');
    end

    function varargout = sort(varargin) %#ok<STOUT>
      notprovided('sort', 'index X with the order of sort(X.value)');
    end

    function varargout = prod(varargin) %#ok<STOUT>
      notprovided('prod', 'multiply the elements');
    end

    function varargout = cumsum(varargin) %#ok<STOUT>
      notprovided('cumsum', 'multiply by a triangular matrix of ones');
    end

    function varargout = norm(varargin) %#ok<STOUT>
      notprovided('norm', 'sqrt(sum(X(:) .^ 2)) is the 2-norm of a vector');
    end

    function varargout = floor(varargin) %#ok<STOUT>
      notprovided('floor', 'its derivative is zero where it is defined');
    end

    function varargout = ceil(varargin) %#ok<STOUT>
      notprovided('ceil', 'its derivative is zero where it is defined');
    end

    function varargout = round(varargin) %#ok<STOUT>
      notprovided('round', 'its derivative is zero where it is defined');
    end

    function varargout = fix(varargin) %#ok<STOUT>
      notprovided('fix', 'its derivative is zero where it is defined');
    end

    function varargout = sign(varargin) %#ok<STOUT>
      notprovided('sign', 'its derivative is zero where it is defined');
    end
  end
end

function notprovided(op, hint)
  error(['fwdvalue:' op], 'fwdvalue: %s is not provided for a fwdvalue: %s', op, hint);
end

% The value of a fwdvalue or a constant.
function v = valueof(X)
  if isa(X, 'fwdvalue')
    v = X.value;
  else
    v = X;
  end
end

% The derivative matrix of a fwdvalue, or the zero one of a constant.
function J = jacof(X, n)
  if isa(X, 'fwdvalue')
    J = X.jac;
  else
    J = sparse(numel(X), n);
  end
end

% The number of independent variables of the fwdvalue operands of op, which
% must agree.
function n = nvars(op, varargin)
  n = [];
  for k = 1:numel(varargin)
    if isa(varargin{k}, 'fwdvalue')
      m = size(varargin{k}.jac, 2);
      if ~isempty(n) && m ~= n
        error(['fwdvalue:' op], 'fwdvalue: %s of values of %d and of %d independent variables', op, n, m);
      end
      n = m;
    end
  end
end

function word = complexity(a)
  word = 'real';
  if isnumeric(a) && ~isreal(a)
    word = 'complex';
  end
end

% The dimension sum and mean work along by default: the first that is not 1.
function dim = firstdim(v)
  dim = find(size(v) ~= 1, 1);
  if isempty(dim)
    dim = 1;
  end
end

% The derivative matrix of X (a fwdvalue or a constant) expanded to an array
% of size sz, as implicit expansion expands the value.
function J = expandedjac(X, sz, n)
  if ~isa(X, 'fwdvalue')
    J = sparse(prod(sz), n);
  elseif isequal(size(X.value), sz)
    J = X.jac;
  else
    place = reshape(1:numel(X.value), size(X.value)) + zeros(sz);
    J = X.jac(place(:), :);
  end
end

% The derivative matrix of c .* X at the result's size sz, for a constant c
% and X a fwdvalue or a constant: a scalar X's one row is scaled once for
% each element by jac_rowscale itself.
function J = productjac(c, X, sz, n)
  if ~isa(X, 'fwdvalue')
    J = sparse(prod(sz), n);
  elseif isscalar(X.value)
    J = rowscale(full(c .* ones(sz)), X.jac, prod(sz));
  else
    J = rowscale(full(c .* ones(sz)), expandedjac(X, sz, n), prod(sz));
  end
end

% f applied element by element to X, with derivative df = f'(X.value).
function Z = elementwise(X, f, df)
  checkreal(f);
  Z = fwdvalue(f, rowscale(df, X.jac, numel(X.value)));
end

% A complex result (sqrt(-1), log(-1), ...) is refused as the constructor
% refuses a complex value, before its derivative is formed.
function checkreal(v)
  if ~isreal(v)
    error('fwdvalue:fwdvalue', 'fwdvalue: the result is complex; a fwdvalue holds a real value only');
  end
end

% f moves, copies or drops elements without arithmetic: applied to the value,
% and to the numbers of the elements, where a 0 is a constant zero.
function Z = rearranged(X, f)
  rows = f(reshape(1:numel(X.value), size(X.value)));
  rows(rows == 0) = numel(X.value) + 1;
  J = [X.jac; sparse(1, size(X.jac, 2))];
  Z = fwdvalue(f(X.value), J(rows(:), :));
end

% [parts{:}] along dim: the rows of the derivative matrices, stacked, in the
% order the elements take.
function Z = concatenated(dim, parts)
  n = nvars('cat', parts{:});
  if isempty(n)
    n = 0;
  end
  values = cell(size(parts));
  places = cell(size(parts));
  jacs = cell(size(parts));
  count = 0;
  for k = 1:numel(parts)
    values{k} = valueof(parts{k});
    places{k} = count + reshape(1:numel(values{k}), size(values{k}));
    jacs{k} = jacof(parts{k}, n);
    count = count + numel(values{k});
  end
  place = cat(dim, places{:});
  J = vertcat(jacs{:});
  Z = fwdvalue(cat(dim, values{:}), J(place(:), :));
end

% The derivative matrices, by the plug-ins or by the host's sparse algebra.
function C = rowscale(v, J, n)
  if strcmp(fwdvalue.backend(), 'mex')
    C = jac_rowscale(v(:), J);
  elseif size(J, 1) == 1
    C = sparse(v(:)) * J;
  else
    C = spdiags(v(:), 0, n, n) * J;
  end
end

function C = transposejac(J, d)
  if strcmp(fwdvalue.backend(), 'mex')
    C = jac_transpose(J, d);
  else
    C = J(reshape(reshape(1:size(J, 1), d, []).', [], 1), :);
  end
end

function C = matvec(J, x, b)
  if strcmp(fwdvalue.backend(), 'mex')
    C = jac_matvec(J, x);
  else
    C = kron(x.', speye(b)) * J;
  end
end

function C = lmatmul(A, J, na)
  if strcmp(fwdvalue.backend(), 'mex')
    C = jac_lmatmul(A, J);
  else
    nx = size(J, 1) / na;
    C = kron(speye(nx), A) * J(reshape(reshape(1:size(J, 1), nx, na).', [], 1), :);
  end
end
