classdef fwdvalue
% FWDVALUE  Forward-mode automatic differentiation: a matrix and its derivative matrix.
%
%   X = fwdvalue.independent(U) makes the real double array U the independent
%   variables: its derivative matrix is speye(numel(U)). Every operation on X
%   gives the value the same operation gives on U, with its derivative matrix
%   (the Jacobian of the result with respect to U), formed by the plug-ins
%   jac_rowscale, jac_transpose, jac_matvec, jac_lmatmul, jac_matmul and
%   jac_rmatmul, and in Octave jac_sum, jac_rows and jac_stack too:
%
%     U = rand(3, 4);  X = fwdvalue.independent(U);
%     F = A * X + X .* exp(X);   % F.value is A*U + U.*exp(U), F.jac its Jacobian
%
%   X.value is the value, X.jac the sparse derivative matrix: one row for each
%   element of the value in column-major order, one column for each
%   independent variable. They are read, not assigned to.
%   X = fwdvalue(value, jac) makes a value of a real array and its derivative
%   matrix. F = fwdvalue.zeros(m, n, X) is an m-by-n constant value of zeros
%   with the independent variables of X (any size arguments zeros takes, X
%   last): assign into it to assemble a residual element by element or block
%   by block, F(i) = ..., F(:, j) = ...
%
%   Operations (a constant may stand for either operand of a binary one; a
%   scalar, a row and a column broadcast as for the value):
%     X + Y, X - Y, -X, +X, X .* Y, X ./ Y, X .\ Y
%     X .^ p, c .^ X, X .^ Y   for X .^ p at an element 0 the derivative is 0
%                              for p = 0, infinite for 0 < p < 1; c .^ X needs
%                              a constant c > 0 and X .^ Y of two values X > 0
%     X * Y, A * X, X * B, X * w, X / c, c \ X, A \ X, X / A, X ^ p
%                              matrix products; A \ X and X / A for a constant
%                              matrix A solve as the host does on the value
%                              (a singular A gives its warning); X ^ p for a
%                              scalar X
%     exp log log2 log10 log1p expm1 sqrt abs sin cos tan sec csc cot asin acos
%     atan asinh acosh atanh sinh cosh tanh erf erfc, atan2(Y, X), hypot(X, Y)
%                              element by element; sqrt at 0 and asin, acos at
%                              -1 and 1 have an infinite derivative; abs at 0
%                              takes the derivative 0; atan2 and hypot at
%                              (0, 0) are refused
%     sign floor ceil round fix, real conj imag
%                              sign and the roundings have the derivative 0
%                              everywhere (at a jump too); real and conj of a
%                              real value are the value, imag is zero
%     X.', X'                  the transpose (the values are real)
%     sum, mean, prod, cumsum, cumprod  (X or X, dim); prod and cumprod use no
%                              division, so zeros are exact
%     max, min                 max(X, Y), max(X) and [M, I] = max(X, [], dim):
%                              the derivative of the element chosen; at a tie
%                              max(X, Y) takes X's (the first operand's), and
%                              max over a dimension the first element's, as the
%                              host's index does; NaN is skipped as the host
%                              skips it
%     diff                     diff(X), diff(X, k), diff(X, k, dim); without
%                              dim, a k that reaches the length of X along its
%                              dimension is refused (MATLAB and Octave go on
%                              along other dimensions there, each its own way)
%     sort                     [S, I] = sort(X, dim, mode), the rows of the
%                              derivative matrix in the sorted order
%     norm(X), norm(X, 'fro')  the 2-norm of a vector or matrix and the
%                              Frobenius norm; refused at 0 and where the
%                              largest singular value of a matrix repeats
%     interp1(x, Y, xi), interp1(x, Y, xi, 'linear')
%                              linear interpolation of the data Y, a vector
%                              value, at constant points xi of a constant
%                              monotonic x; a point outside x gives NaN, as the
%                              host gives, with a zero derivative row
%     X(i), X(i, j), X(:), X(end), reshape, repmat, permute, squeeze, circshift,
%     flip, fliplr, flipud, diag, triu, tril, [X, Y], [X; Y], cat
%                              the rows of the derivative matrix of the elements
%                              the result holds, in its order; an empty part of
%                              a concatenation is skipped, as brackets skip it
%     X(i) = Y, X(i, j) = Y, X(i) = []
%                              assignment into the value, the derivative rows
%                              with it (new elements are constant zeros)
%     size (every form), numel, length, ndims, isempty, isscalar, isvector,
%     isrow, iscolumn, ismatrix, size_equal, end, isreal, isnumeric, isfloat
%     (true), iscomplex, islogical, isinteger, issparse, ischar (false)
%                              the answer for the value
%     disp, display            the value's size and its derivative matrix's
%
%   The type holds doubles: an operand of class single, an integer class, char,
%   or a complex one is refused, and so is an operation whose value comes out
%   complex (sqrt(-1), log(-1)).
%   Brackets: Octave refuses a bracket of several rows in which a row holds no
%   fwdvalue ([0, z; z.', X]) before the type sees it, and assigning a fwdvalue
%   into a double array; bracket each row ([[0, z]; [z.', X]]) or assign into
%   fwdvalue.zeros. In Octave a refusal inside [X, Y] reads "fwdvalue/horzcat
%   method failed".
%   Conditions: Octave takes a fwdvalue in if X, while X, X && Y and X || Y as
%   false without asking the type (MATLAB refuses it, as logical(X)); test
%   X.value there.
%
%   These raise an error with the identifier fwdvalue:<operation> that says
%   they are not provided: double, single and logical (which would drop the
%   derivative; MATLAB calls double in A(i) = X for a double A: make A with
%   fwdvalue.zeros), every function that answers a logical or a count of the
%   value's elements (==, ~=, <, >, <=, >=, &, |, ~, xor, any, all, isnan, isinf,
%   isfinite, nnz, find, isequal: apply them to X.value), median, mode, std,
%   var, dot, mod, rem, gamma, arrayfun, colon (a:b of a value), A / X and
%   A \ X for a value A, X ^ p of a matrix, X{i}, X.name = ..., arrays of
%   fwdvalue objects (fwdvalue() with no value), and sum, prod, max, ... with
%   an option in place of a dimension. A function of the host written in
%   m-code computes through the operations above or stops at one that is
%   refused; the host's compiled functions refuse a fwdvalue with their own
%   error; class, isa and isobject see the object.
%
%   The pattern of a derivative matrix depends on the value: a row scaling
%   leaves out the rows whose factor is 0 (the derivative of X .^ 2 where X
%   is 0, of X .* Y where Y is 0), and the host's + drops an entry that sums
%   to exactly 0. In Octave on the plug-ins, the product rule and the sums of
%   larger matrices go through jac_sum, which keeps an entry that sums to 0,
%   and so does a larger matrix scaled by a constant other than 0 (it keeps
%   an entry that comes out 0, as 1e-30 times 1e-300); smaller sums and
%   scalings, and every one in MATLAB, are the host's. A caller that reuses
%   a pattern's analysis across Newton steps checks the pattern of each new J.
%   A constant operand adds no derivative matrix, and an index, reshape or
%   concatenation that keeps every element in order keeps J as it is. In
%   Octave on the plug-ins X(i) of 1e4 elements or more keeps J and the
%   rows it picks: a sum, difference, product or scaling of it reads those
%   rows from J in its jac_sum pass (and keeps an entry that sums to 0, as
%   jac_sum does), and any other operation, and X.jac, forms them first.
%
%   fwdvalue.backend('builtin') forms the same derivative matrices with the
%   host's own sparse algebra in its plainest form (spdiags(v) * J, J(p, :),
%   kron(x.', speye(b)) * J, kron(speye(q), A) * J), the reference;
%   fwdvalue.backend('mex') goes back to the plug-ins.
%   T = fwdvalue.timing(f, U) times the Jacobian of your model f (a function
%   of a value) at U: T.plugins and T.builtin are the seconds on each backend
%   (the median of a few runs), T.speedup their ratio, T.share the fraction of
%   the plug-ins' time spent in the plug-ins themselves; it prints them too.
  properties (SetAccess = private)
    value
  end
  properties (Dependent, SetAccess = private)
    jac
  end
  % The derivative matrix as the type keeps it: a sparse matrix, or, for a
  % large pick of rows in Octave on the plug-ins, the pair {J, rows} that
  % stands for J(rows, :) until an operation needs the matrix (see pickrows).
  properties (Access = private)
    deriv
  end

  methods (Static)
    function X = independent(U)
      X = fwdvalue(U, identity(numel(U)));
    end

    function Z = zeros(varargin)
      if nargin < 1 || ~isa(varargin{end}, 'fwdvalue')
        error('fwdvalue:zeros', 'fwdvalue: fwdvalue.zeros(m, n, X) takes the sizes and last a fwdvalue X');
      end
      X = varargin{end};
      for k = 1:nargin - 1
        if ~isnumeric(varargin{k})
          error('fwdvalue:zeros', 'fwdvalue: fwdvalue.zeros(m, n, X) takes sizes only, then X');
        end
      end
      v = zeros(varargin{1:end-1});
      Z = made(X, v, sparse(numel(v), columnsof(X.deriv)));
    end

    function which = backend(choose)
      names = {'builtin', 'mex'};
      if nargin > 0
        if ~ischar(choose) || ~any(strcmp(choose, names))
          error('fwdvalue:backend', 'fwdvalue: the backend is ''mex'' or ''builtin''');
        end
        backendmode(double(strcmp(choose, 'mex')));
      end
      which = names{min(backendmode(), 1) + 1};
    end

    function T = timing(f, U, reps)
      if nargin < 3
        reps = 5;
      end
      old = backendmode();
      restore = onCleanup(@() backendmode(old));
      backendmode(1);
      F = f(fwdvalue.independent(U));
      T.plugins = medianseconds(@() f(fwdvalue.independent(U)), reps);
      backendmode(0);
      R = f(fwdvalue.independent(U));
      T.builtin = medianseconds(@() f(fwdvalue.independent(U)), reps);
      backendmode(2);
      inplugins = zeros(reps, 1);
      whole = zeros(reps, 1);
      for k = 1:reps
        pluginseconds(-1);
        t = tic;
        f(fwdvalue.independent(U));
        whole(k) = toc(t);
        inplugins(k) = pluginseconds();
      end
      T.speedup = T.builtin / T.plugins;
      T.share = median(inplugins ./ max(whole, eps));
      difference = norm(F.jac - R.jac, 1);
      fprintf(['the Jacobian (%d by %d, %d entries): %.4g s on the plug-ins, %.4g s on the host''s ', ...
               'algebra, %.2fx; %.0f%% of the plug-ins'' time in the plug-ins; backends differ by %.1e\n'], ...
              size(F.jac, 1), size(F.jac, 2), nnz(F.jac), T.plugins, T.builtin, T.speedup, ...
              100 * T.share, difference);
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
      if issparse(value) || ~isa(value, 'double')   % no copy of what is already so
        value = full(double(value));
      end
      if ~issparse(jac) || ~isa(jac, 'double')
        jac = sparse(double(jac));
      end
      X.value = value;
      X.deriv = jac;
    end

    function J = get.jac(X)
      J = unpicked(X.deriv);
    end

    function X = set.jac(X, ~)         % the type writes deriv: a write here is a fault of the type
      error('fwdvalue:jac', 'fwdvalue: X.jac is read, not assigned to');
    end

    % Two values of one size, and then operands of one size, the common cases,
    % take the shortest road: each m-code call costs Octave several
    % microseconds, and each read of a property about 3, so a method reads
    % each property once. The shortest asks Octave's size_equal, one call;
    % MATLAB, which has none, takes the next.
    function Z = plus(X, Y)
      if isa(X, 'fwdvalue') && isa(Y, 'fwdvalue') && exist('OCTAVE_VERSION', 'builtin')
        a = X.value;                   % each property read once
        b = Y.value;
        JA = X.deriv;
        JB = Y.deriv;
        if size_equal(a, b) && (size(JA, 2) == size(JB, 2) || iscell(JA) || iscell(JB))  % a pick: pickroad
          Z = X;
          Z.value = a + b;
          Z.deriv = addjac(JA, JB, 1);
          return;
        end
      end
      if exist('OCTAVE_VERSION', 'builtin') && isa(X, 'fwdvalue') && isa(Y, 'double') && ...  % lint: octave
         isreal(Y) && ~issparse(Y) && (isscalar(Y) || size_equal(X.value, Y))
        Z = X;                         % a value and a constant: X's derivative
        Z.value = X.value + Y;
        return;
      elseif exist('OCTAVE_VERSION', 'builtin') && isa(Y, 'fwdvalue') && isa(X, 'double') && ...  % lint: octave
             isreal(X) && ~issparse(X) && (isscalar(X) || size_equal(X, Y.value))
        Z = Y;
        Z.value = X + Y.value;
        return;
      end
      [a, b, JA, JB, Z] = operands('plus', X, Y);
      sa = size(a);
      sb = size(b);
      if (numel(sa) == numel(sb) && all(sa == sb)) || (numel(b) == 1 && ~issparse(JB))
        Z.value = a + b;               % full, a sparse constant's too
        if ~issparse(JA)
          Z.deriv = JB;
        elseif issparse(JB)
          Z.deriv = addjac(JA, JB, 1);
        end                            % else Z is X, whose jac is JA
        return;
      end
      v = elementwiseof('plus', @plus, a, b);
      Z = made(Z, v, sumjac(term(JA, a, [], v), term(JB, b, [], v)));
    end

    function Z = minus(X, Y)
      if isa(X, 'fwdvalue') && isa(Y, 'fwdvalue') && exist('OCTAVE_VERSION', 'builtin')
        a = X.value;                   % each property read once
        b = Y.value;
        JA = X.deriv;
        JB = Y.deriv;
        if size_equal(a, b) && (size(JA, 2) == size(JB, 2) || iscell(JA) || iscell(JB))  % a pick: pickroad
          Z = X;
          Z.value = a - b;
          Z.deriv = addjac(JA, JB, -1);
          return;
        end
      end
      if exist('OCTAVE_VERSION', 'builtin') && isa(X, 'fwdvalue') && isa(Y, 'double') && ...  % lint: octave
         isreal(Y) && ~issparse(Y) && (isscalar(Y) || size_equal(X.value, Y))
        Z = X;                         % a value and a constant: X's derivative
        Z.value = X.value - Y;
        return;
      elseif exist('OCTAVE_VERSION', 'builtin') && isa(Y, 'fwdvalue') && isa(X, 'double') && ...  % lint: octave
             isreal(X) && ~issparse(X) && (isscalar(X) || size_equal(X, Y.value))
        Z = Y;
        Z.value = X - Y.value;
        Z.deriv = -Y.jac;
        return;
      end
      [a, b, JA, JB, Z] = operands('minus', X, Y);
      sa = size(a);
      sb = size(b);
      if (numel(sa) == numel(sb) && all(sa == sb)) || (numel(b) == 1 && ~issparse(JB))
        Z.value = a - b;
        if ~issparse(JA)
          Z.deriv = -JB;
        elseif issparse(JB)
          Z.deriv = addjac(JA, JB, -1);
        end                            % else Z is X, whose jac is JA
        return;
      end
      v = elementwiseof('minus', @minus, a, b);
      Z = made(Z, v, sumjac(term(JA, a, [], v), term(JB, b, -1, v)));
    end

    function Z = uminus(X)
      Z = made(X, -X.value, -X.jac);
    end

    function Z = uplus(X)
      Z = X;
    end

    function Z = times(X, Y)
      if isa(X, 'fwdvalue') && isa(Y, 'fwdvalue') && exist('OCTAVE_VERSION', 'builtin')
        a = X.value;                   % each property read once
        b = Y.value;
        JA = X.deriv;
        JB = Y.deriv;
        if size_equal(a, b) && (size(JA, 2) == size(JB, 2) || iscell(JA) || iscell(JB))  % a pick: pickroad
          Z = X;
          Z.value = a .* b;
          Z.deriv = scaledsum(JA, b, JB, a, 'times');
          return;
        end
      elseif exist('OCTAVE_VERSION', 'builtin')   % lint: octave
        V = Y;                         % a constant and a value: one scaling
        c = X;
        if isa(X, 'fwdvalue')
          V = X;
          c = Y;
        end
        if isa(c, 'double') && isreal(c) && ~issparse(c)
          v = V.value;
          if isscalar(c)
            Z = V;
            Z.value = c .* v;
            Z.deriv = scalejac(c, V.deriv);
            return;
          elseif size_equal(c, v)
            Z = V;
            Z.value = c .* v;
            Z.deriv = rowscale(c, V.deriv);
            return;
          end
        end
      end
      [a, b, JA, JB, Z] = operands('times', X, Y);
      sa = size(a);
      sb = size(b);
      if numel(b) == 1 && ~issparse(JB)
        Z.value = full(a .* b);        % a sparse constant's product is sparse
        Z.deriv = scalejac(b, JA);
        return;
      elseif numel(sa) == numel(sb) && all(sa == sb)
        Z.value = full(a .* b);
        if ~issparse(JA)
          Z.deriv = rowscale(a, JB);
        elseif ~issparse(JB)
          Z.deriv = rowscale(b, JA);
        else
          Z.deriv = scaledsum(JA, b, JB, a, 'times');
        end
        return;
      end
      v = elementwiseof('times', @times, a, b);
      Z = made(Z, v, sumterms('times', JA, a, b, JB, b, a, v));
    end

    function Z = rdivide(X, Y)
      if isa(X, 'fwdvalue') && isa(Y, 'fwdvalue') && exist('OCTAVE_VERSION', 'builtin')
        a = X.value;                   % each property read once
        b = Y.value;
        JA = X.deriv;
        JB = Y.deriv;
        if size_equal(a, b) && (size(JA, 2) == size(JB, 2) || iscell(JA) || iscell(JB))  % a pick: pickroad
          v = a ./ b;                  % d(a/b) = da / b - (a/b) / b db
          Z = X;
          Z.value = v;
          Z.deriv = scaledsum(JA, 1 ./ b, JB, -v ./ b, 'rdivide');
          return;
        end
      elseif exist('OCTAVE_VERSION', 'builtin')   % lint: octave
        if isa(X, 'fwdvalue') && isa(Y, 'double') && isreal(Y) && ~issparse(Y)
          a = X.value;                 % a value over a constant: one scaling
          if isscalar(Y)
            Z = X;
            Z.value = a ./ Y;
            Z.deriv = scalejac(1 ./ Y, X.deriv);
            return;
          elseif size_equal(a, Y)
            Z = X;
            Z.value = a ./ Y;
            Z.deriv = rowscale(1 ./ Y, X.deriv);
            return;
          end
        elseif isa(X, 'double') && isreal(X) && ~issparse(X)
          b = Y.value;                 % a constant over a value: d(c/b) = -(c/b) / b db
          if isscalar(X) || size_equal(X, b)
            v = X ./ b;
            Z = Y;
            Z.value = v;
            if isscalar(v)
              Z.deriv = scalejac(-v ./ b, Y.deriv);
            else
              Z.deriv = rowscale(-v ./ b, Y.deriv);
            end
            return;
          end
        end
      end
      [a, b, JA, JB, Z] = operands('rdivide', X, Y);
      v = elementwiseof('rdivide', @rdivide, a, b);   % d(a/b) = da / b - (a/b) / b db
      Z = made(Z, v, sumterms('rdivide', JA, a, 1 ./ b, JB, b, -v ./ b, v));
    end

    function Z = ldivide(X, Y)
      Z = rdivide(Y, X);
    end

    function Z = power(X, Y)
      if isa(X, 'fwdvalue') && isa(Y, 'double') && isscalar(Y) && isreal(Y) && ~issparse(Y)
        v = X.value .^ Y;              % a value to a constant power, the common case
        checkreal(v);
        Z = X;
        Z.value = v;
        if Y == 0                      % d(a^0) = 0, also at a = 0: no entries
          Z.deriv = sparse(numel(v), columnsof(X.deriv));
        elseif Y == 2                  % a .^ 1 is a, bit for bit: no power computed
          Z.deriv = rowscale(2 .* X.value, X.deriv);
        else
          Z.deriv = rowscale(Y .* X.value .^ (Y - 1), X.deriv);
        end
        return;
      end
      [a, b, JA, JB, Z] = operands('power', X, Y);
      if issparse(JB) && ~all(a(:) > 0)
        error('fwdvalue:power', ['fwdvalue: c .^ X and X .^ Y are provided for a base > 0 only (the ', ...
              'derivative in the exponent is log of the base)']);
      end
      v = elementwiseof('power', @power, a, b);
      checkreal(v);
      da = [];
      if issparse(JA)                  % d(a^b) = b a^(b-1) da, 0 where b = 0
        da = b .* a .^ (b - 1);
        da((b == 0) & true(size(da))) = 0;
      end
      db = [];
      if issparse(JB)                  % d(a^b) = log(a) a^b db
        db = log(a) .* v;
      end
      Z = made(Z, v, sumterms('power', JA, a, da, JB, b, db, v));
    end

    function Z = mpower(X, p)
      if numel(X) ~= 1 || numel(p) ~= 1
        error('fwdvalue:mpower', 'fwdvalue: X ^ p is provided for a scalar X and p only; use X .^ p or X * X');
      end
      Z = power(X, p);
    end

    function Z = atan2(Y, X)
      [a, b, JA, JB, Z] = operands('atan2', Y, X);
      v = elementwiseof('atan2', @atan2, a, b);
      r2 = a .^ 2 + b .^ 2;
      if any(r2(:) == 0)
        error('fwdvalue:atan2', 'fwdvalue: atan2(Y, X) has no derivative at (0, 0)');
      end
      Z = made(Z, v, sumterms('atan2', JA, a, b ./ r2, JB, b, -a ./ r2, v));
    end

    function Z = hypot(X, Y)
      [a, b, JA, JB, Z] = operands('hypot', X, Y);
      v = elementwiseof('hypot', @hypot, a, b);
      if any(v(:) == 0)
        error('fwdvalue:hypot', 'fwdvalue: hypot(X, Y) has no derivative at (0, 0)');
      end
      Z = made(Z, v, sumterms('hypot', JA, a, a ./ v, JB, b, b ./ v, v));
    end

    function varargout = max(varargin)
      [varargout{1:max(nargout, 1)}] = extremum('max', varargin{:});
    end

    function varargout = min(varargin)
      [varargout{1:max(nargout, 1)}] = extremum('min', varargin{:});
    end

    function Z = exp(X)
      v = exp(X.value);
      Z = elementwise(X, v, v);
    end

    function Z = log(X)
      Z = elementwise(X, log(X.value), 1 ./ X.value);
    end

    function Z = log2(X)
      Z = elementwise(X, log2(X.value), 1 ./ (X.value * log(2)));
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
      v = sqrt(X.value);
      Z = elementwise(X, v, 0.5 ./ v);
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
      v = tan(X.value);
      Z = elementwise(X, v, 1 + v .^ 2);
    end

    function Z = sec(X)
      v = sec(X.value);
      Z = elementwise(X, v, v .* tan(X.value));
    end

    function Z = csc(X)
      v = csc(X.value);
      Z = elementwise(X, v, -v .* cot(X.value));
    end

    function Z = cot(X)
      v = cot(X.value);
      Z = elementwise(X, v, -1 - v .^ 2);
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

    function Z = asinh(X)
      Z = elementwise(X, asinh(X.value), 1 ./ sqrt(X.value .^ 2 + 1));
    end

    function Z = acosh(X)
      Z = elementwise(X, acosh(X.value), 1 ./ sqrt(X.value .^ 2 - 1));
    end

    function Z = atanh(X)
      Z = elementwise(X, atanh(X.value), 1 ./ (1 - X.value .^ 2));
    end

    function Z = sinh(X)
      Z = elementwise(X, sinh(X.value), cosh(X.value));
    end

    function Z = cosh(X)
      Z = elementwise(X, cosh(X.value), sinh(X.value));
    end

    function Z = tanh(X)
      v = tanh(X.value);
      Z = elementwise(X, v, 1 - v .^ 2);
    end

    function Z = erf(X)
      Z = elementwise(X, erf(X.value), (2 / sqrt(pi)) * exp(-X.value .^ 2));
    end

    function Z = erfc(X)
      Z = elementwise(X, erfc(X.value), (-2 / sqrt(pi)) * exp(-X.value .^ 2));
    end

    function Z = sign(X)
      Z = made(X, sign(X.value), sparse(numel(X.value), columnsof(X.deriv)));
    end

    function Z = floor(X)
      Z = made(X, floor(X.value), sparse(numel(X.value), columnsof(X.deriv)));
    end

    function Z = ceil(X)
      Z = made(X, ceil(X.value), sparse(numel(X.value), columnsof(X.deriv)));
    end

    function Z = round(X)
      Z = made(X, round(X.value), sparse(numel(X.value), columnsof(X.deriv)));
    end

    function Z = fix(X)
      Z = made(X, fix(X.value), sparse(numel(X.value), columnsof(X.deriv)));
    end

    function Z = real(X)
      Z = X;
    end

    function Z = conj(X)
      Z = X;
    end

    function Z = imag(X)
      Z = made(X, zeros(size(X.value)), sparse(numel(X.value), columnsof(X.deriv)));
    end

    function Z = transpose(X)
      Z = made(X, onvalue('transpose', @transpose, X.value), transposejac(X.jac, size(X.value)));
    end

    function Z = ctranspose(X)
      Z = transpose(X);                % the values are real
    end

    function Z = mtimes(X, Y)
      if isa(X, 'double') && isreal(X) && isa(Y, 'fwdvalue')
        b = Y.value;
        if isscalar(X)
          if ~issparse(X)
            Z = Y;                     % a value scaled by a constant
            Z.value = X * b;
            Z.deriv = scalejac(X, Y.deriv);
            return;
          end
        elseif ismatrix(X) && ismatrix(b) && size(X, 2) == size(b, 1)
          Z = Y;                       % a constant matrix times a value, the common case
          Z.value = full(X * b);
          J = Y.deriv;
          if iscell(J)               % a pick of rows, formed here
            J = unpicked(J);
          end
          if iscolumn(b) && backendmode() == 1 && ~isempty(X) && ~isempty(J)
            % leftproduct's road for a column, without its call: about 5
            % microseconds of the 5x a struct function's cost allowed here
            Z.deriv = jac_lmatmul(sparse(X), J);
          else
            Z.deriv = leftproduct(X, J, size(b));
          end
          return;
        end
      elseif isa(X, 'fwdvalue') && isa(Y, 'double') && isreal(Y)
        a = X.value;                   % a value times a constant
        if isscalar(Y)
          if ~issparse(Y)
            Z = X;
            Z.value = a * Y;
            Z.deriv = scalejac(Y, X.deriv);
            return;
          end
        elseif ismatrix(a) && ismatrix(Y) && size(a, 2) == size(Y, 1)
          Z = X;
          Z.value = full(a * Y);
          J = X.deriv;
          if iscell(J)
            J = unpicked(J);
          end
          Z.deriv = rightproduct(Y, J, size(a, 1));
          return;
        end
      end
      [a, b, JA, JB, Z] = operands('mtimes', X, Y);
      if numel(a) == 1 && ~issparse(JA)
        Z = made(Z, a * b, scalejac(a, JB));   % a product with a scalar constant scales
        return;
      elseif numel(b) == 1 && ~issparse(JB)
        Z = made(Z, a * b, scalejac(b, JA));
        return;
      elseif numel(a) == 1 || numel(b) == 1
        Z = times(X, Y);               % a product with a scalar value is element-wise
        return;
      end
      v = matrixof('mtimes', @mtimes, a, b);
      J = [];
      if issparse(JA)                  % the product rule: dA * B + A * dB
        J = rightproduct(b, JA, size(a, 1));
      end
      if issparse(JB)
        J = sumjac(J, leftproduct(a, JB, size(b)));
      end
      Z = made(Z, v, J);
    end

    function Z = mrdivide(X, Y)
      if isa(Y, 'double') && isscalar(Y) && isreal(Y) && ~issparse(Y)
        Z = X;                         % X / c, the common case: one scaling, as X ./ c
        Z.value = X.value / Y;
        Z.deriv = scalejac(1 ./ Y, X.deriv);
        return;
      end
      [a, b, JA, JB, Z] = operands('mrdivide', X, Y);
      if isscalar(b)
        Z = rdivide(X, Y);
        return;
      elseif issparse(JB)
        error('fwdvalue:mrdivide', 'fwdvalue: X / A is provided for a constant A only');
      end
      v = matrixof('mrdivide', @mrdivide, a, b);
      % X / A is (A.' \ X.').': its derivative by the same solve, on each row of X.
      T = solved(b.', transposejac(JA, size(a)), size(a, 2), size(a, 1));
      Z = made(Z, v, transposejac(T, [size(b, 1), size(a, 1)]));
    end

    function Z = mldivide(X, Y)
      [a, b, JA, JB, Z] = operands('mldivide', X, Y);
      if isscalar(a)
        Z = rdivide(Y, X);
        return;
      elseif issparse(JA)
        error('fwdvalue:mldivide', 'fwdvalue: A \\ X is provided for a constant A only');
      end
      v = matrixof('mldivide', @mldivide, a, b);
      Z = made(Z, v, solved(a, JB, size(b, 1), size(b, 2)));
    end

    function Z = sum(X, dim)
      v = X.value;
      J = X.deriv;
      if iscell(J)                     % a pick of rows, formed here
        J = unpicked(J);
      end
      if nargin < 2
        if isvector(v)                  % a vector summed whole, the common case
          Z = X;
          Z.value = sum(v);
          Z.deriv = vectorproduct(sparse(ones(1, numel(v))), J);
          return;
        end
        dim = firstdim(v);
      else
        checkdim('sum', dim);
      end
      if isempty(v)
        Z = constantof(X, @sum, nargin, dim);
        return;
      end
      Z = X;
      Z.value = sum(v, dim);
      Z.deriv = vectorproduct(summing(size(v), dim), J);
    end

    function Z = mean(X, dim)
      v = X.value;
      if nargin < 2 && isvector(v)     % a vector's mean, the common case: sum(X) / n inline
        J = X.deriv;
        if iscell(J)                   % a pick of rows, formed here
          J = unpicked(J);
        end
        n = numel(v);
        Z = X;
        Z.value = sum(v) / n;
        Z.deriv = scalejac(1 ./ n, vectorproduct(sparse(ones(1, n)), J));
        return;
      elseif nargin < 2
        dim = firstdim(v);
      else
        checkdim('mean', dim);
      end
      Z = sum(X, dim) / size(v, dim);
    end

    function Z = prod(X, dim)
      if nargin < 2
        dim = firstdim(X.value);
      else
        checkdim('prod', dim);
      end
      if isempty(X.value)
        Z = constantof(X, @prod, nargin, dim);
        return;
      end
      % d prod = sum over k of (the product of the others) dx_k, each product
      % of the elements before k times that of the elements after it.
      [lines, n] = linesalong(size(X.value), dim);
      a = reshape(X.value(lines), size(lines));
      L = size(lines, 1);
      before = cumprod([ones(1, size(a, 2)); a(1:L-1, :)], 1);
      after = flipud(cumprod(flipud([a(2:L, :); ones(1, size(a, 2))]), 1));
      c = zeros(n, 1);
      c(lines) = before .* after;
      Z = made(X, prod(X.value, dim), vectorproduct(summing(size(X.value), dim), rowscale(c, X.jac)));
    end

    function Z = cumsum(X, dim)
      if nargin < 2
        dim = firstdim(X.value);
      else
        checkdim('cumsum', dim);
      end
      if isempty(X.value)
        Z = constantof(X, @cumsum, 2, dim);
        return;
      end
      sz = size(X.value);
      sz(end+1:dim) = 1;
      before = prod(sz(1:dim-1));
      L = sz(dim);
      v = cumsum(X.value, dim);
      if L == 1
        Z = made(X, v, X.jac);
      elseif before == 1               % each line's rows are together: cumsum of J's blocks
        J = X.jac;
        Z = made(X, v, reshape(cumsum(reshape(J, L, []), 1), size(J)));
      elseif dim == 2 && numel(sz) == 2
        Z = transpose(cumsum(transpose(X), 1));
      else                             % a triangle of ones on each line
        S = kron(identity(prod(sz(dim+1:end))), kron(sparse(tril(ones(L))), identity(before)));
        Z = made(X, v, vectorproduct(S, X.jac));
      end
    end

    function Z = cumprod(X, dim)
      if nargin < 2
        dim = firstdim(X.value);
      else
        checkdim('cumprod', dim);
      end
      if isempty(X.value)
        Z = constantof(X, @cumprod, 2, dim);
        return;
      end
      % d z_k = x_k d z_(k-1) + z_(k-1) d x_k along each line: no division.
      [lines, n] = linesalong(size(X.value), dim);
      v = cumprod(X.value, dim);
      L = size(lines, 1);
      blocks = cell(L, 1);
      JX = X.jac;
      blocks{1} = pickrows(JX, lines(1, :));
      for k = 2:L
        blocks{k} = sumjac(rowscale(X.value(lines(k, :)), blocks{k-1}), ...
                           rowscale(v(lines(k-1, :)), pickrows(JX, lines(k, :))));
      end
      order = zeros(n, 1);
      stacked = lines.';
      order(stacked(:)) = 1:n;         % blocks hold the elements position by position
      J = vertcat(blocks{:});
      Z = made(X, v, pickrows(J, order));
    end

    function Z = diff(X, order, dim)
      if nargin < 2 || (isnumeric(order) && isempty(order))
        order = 1;
      end
      if nargin < 3
        dim = firstdim(X.value);
      end
      checkdim('diff', dim);
      if ~(isnumeric(order) && isscalar(order) && order >= 0 && order == fix(order))
        error('fwdvalue:diff', 'fwdvalue: diff(X, k, dim) takes an order k >= 0');
      end
      if nargin < 3 && order > 0 && order >= size(X.value, dim)
        % Without a dimension MATLAB and Octave go on along other dimensions
        % here, each its own way.
        error('fwdvalue:diff', ['fwdvalue: diff(X, k) with k at or past the length of X along its ', ...
              'dimension is provided as diff(X, k, dim) only']);
      end
      v = onvalue('diff', @diff, X.value, order, dim);
      J = X.jac;
      sz = size(X.value);
      sz(end+1:dim) = 1;
      for k = 1:order                  % each order the difference of shifted slices
        rows = reshape(1:prod(sz), [prod(sz(1:dim-1)), sz(dim), prod(sz(dim+1:end))]);
        later = rows(:, 2:end, :);
        earlier = rows(:, 1:end-1, :);
        J = addjac(pickrows(J, later), pickrows(J, earlier), -1);
        sz(dim) = max(sz(dim) - 1, 0);
      end
      Z = made(X, v, J);
    end

    function varargout = sort(X, varargin)
      dim = firstdim(X.value);
      for k = 1:numel(varargin)
        if isnumeric(varargin{k})
          dim = varargin{k};
          checkdim('sort', dim);
        elseif ~(ischar(varargin{k}) && any(strcmpi(varargin{k}, {'ascend', 'descend'})))
          error('fwdvalue:sort', 'fwdvalue: sort(X, dim, mode) takes a dimension and ''ascend'' or ''descend''');
        end
      end
      [v, k] = onvalue('sort', @sort, X.value, varargin{:});
      varargout{1} = made(X, v, pickrows(X.jac, alongdim(size(X.value), dim, k)));
      if nargout > 1
        varargout{2} = k;
      end
    end

    function Z = norm(X, p)
      if nargin < 2
        p = 2;
      end
      a = X.value;
      if ~ismatrix(a) || ~((isnumeric(p) && isequal(p, 2)) || (ischar(p) && strcmpi(p, 'fro')))
        error('fwdvalue:norm', ['fwdvalue: norm(X) and norm(X, ''fro'') of a vector or matrix are ', ...
              'provided; sum(abs(X)) and max(abs(X)) give the 1- and Inf-norms of a vector']);
      end
      if isempty(a)                    % norm([]) is 0
        nv = 0;
      elseif isvector(a) || ischar(p)
        nv = norm(a(:));
        w = a(:) / nv;                 % d |a| = a.' da / |a|
      else
        [U, S, V] = svd(a);
        s = diag(S);
        nv = s(1);
        if numel(s) > 1 && s(2) == s(1) && nv > 0
          error('fwdvalue:norm', 'fwdvalue: norm(X) has no derivative where its largest singular value repeats');
        end
        w = reshape(U(:, 1) * V(:, 1).', [], 1);   % d sigma = u.' dA v
      end
      if nv == 0
        error('fwdvalue:norm', 'fwdvalue: norm(X) has no derivative at 0');
      end
      Z = made(X, nv, vectorproduct(sparse(w.'), X.jac));
    end

    function Z = interp1(x, Y, xi, method)
      if nargin < 3 || isa(x, 'fwdvalue') || isa(xi, 'fwdvalue') || ~isa(Y, 'fwdvalue')
        error('fwdvalue:interp1', 'fwdvalue: interp1(x, Y, xi) takes a value as the data Y only');
      end
      if nargin > 3 && ~(ischar(method) && strcmpi(method, 'linear'))
        error('fwdvalue:interp1', 'fwdvalue: interp1 is provided for the method ''linear'' only');
      end
      x = constant('interp1', x);
      xi = constant('interp1', xi);
      d = diff(x(:));
      m = numel(x);
      if ~isvector(Y.value) || numel(Y.value) ~= m || m < 2 || ~(all(d > 0) || all(d < 0))
        error('fwdvalue:interp1', ['fwdvalue: interp1(x, Y, xi) needs a monotonic x of 2 or more points ', ...
              'and a vector Y of one element a point']);
      end
      v = interp1(x, Y.value, xi);
      % The weights of xi's two neighbours, from its place among the points.
      t = interp1(x(:), (1:m)', xi(:));
      inside = find(~isnan(t));
      k = min(floor(t(inside)), m - 1);
      w = t(inside) - k;
      W = sparse([inside; inside], [k; k + 1], [1 - w; w], numel(xi), m);
      Z = made(Y, v, vectorproduct(W, Y.jac));
    end

    function varargout = subsref(X, s)
      switch s(1).type
        case '()'                      % the picked elements and their rows
          v = X.value;
          subs = s(1).subs;
          n = numel(v);
          rows = reshape(1:n, size(v));
          try
            v = v(subs{:});
          catch err
            error('fwdvalue:subsref', 'fwdvalue: %s', err.message);
          end
          Z = X;
          Z.value = v;
          if n < 1e4                   % neither is nor gives a pick of rows (see pickrows)
            Z.deriv = pickrows(X.deriv, rows(subs{:}));
          else
            Z.deriv = pickrows(X.deriv, rows(subs{:}), true);
          end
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
              'a fwdvalue made by fwdvalue.zeros(m, n, X)']);
      end
      [v, w, JX, JY, Z] = operands('subsasgn', X, Y);
      if ~issparse(JX)                 % a new variable W(i) = Y, or a constant W
        v = full(v);
        JX = sparse(numel(v), size(JY, 2));
      end
      w = full(w);
      m = numel(v);
      rows = reshape(1:m, size(v));
      % The same assignment on the value (the host's own checks and growth)
      % and on the numbers of the rows of [X.jac; Y's; a zero row].
      deleting = samesize(size(w), [0 0]) && ~isa(Y, 'fwdvalue');  % Octave: only a literal [] deletes
      try
        if deleting
          v(s.subs{:}) = [];
        else
          v(s.subs{:}) = w;
        end
      catch err
        error('fwdvalue:subsasgn', 'fwdvalue: %s', err.message);
      end
      if deleting
        rows(s.subs{:}) = [];
      elseif issparse(JY)
        rows(s.subs{:}) = m + reshape(1:numel(w), size(w));
      else
        rows(s.subs{:}) = 0;           % a constant's elements are constant
      end
      if issparse(JY)
        JX = [JX; JY];
      end
      X = made(Z, v, pickrows(JX, rows));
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
      Z = made(X, onvalue('reshape', @reshape, X.value, varargin{:}), X.deriv);  % the order is kept
    end

    function Z = repmat(X, varargin)
      Z = rearranged('repmat', X, @(a) repmat(a, varargin{:}));
    end

    function Z = permute(X, order)
      Z = rearranged('permute', X, @(a) permute(a, order));
    end

    function Z = squeeze(X)
      Z = made(X, squeeze(X.value), X.deriv);             % squeeze keeps the order
    end

    function Z = circshift(X, varargin)
      Z = rearranged('circshift', X, @(a) circshift(a, varargin{:}));
    end

    function Z = flip(X, varargin)
      Z = rearranged('flip', X, @(a) flip(a, varargin{:}));
    end

    function Z = fliplr(X)
      Z = rearranged('fliplr', X, @fliplr);
    end

    function Z = flipud(X)
      Z = rearranged('flipud', X, @flipud);
    end

    function Z = diag(X, varargin)
      Z = rearranged('diag', X, @(a) diag(a, varargin{:}));
    end

    function Z = triu(X, varargin)
      Z = rearranged('triu', X, @(a) triu(a, varargin{:}));
    end

    function Z = tril(X, varargin)
      Z = rearranged('tril', X, @(a) tril(a, varargin{:}));
    end

    % Two vectors (or, side by side, two matrices of one height) end to end,
    % the common case, take the shortest road here: a further method's call and
    % its reads of properties cost Octave 10 to 20 microseconds more.
    function Z = horzcat(varargin)
      if nargin == 2 && isa(varargin{1}, 'fwdvalue') && isa(varargin{2}, 'fwdvalue')
        Z = varargin{1};
        B = varargin{2};
        a = Z.value;
        b = B.value;
        JA = Z.deriv;
        JB = B.deriv;
        % matrices of one height lie end to end in column-major order
        if size(a, 1) == size(b, 1) && ismatrix(a) && ismatrix(b) && ...
           (size(JA, 2) == size(JB, 2) || iscell(JA) || iscell(JB))
          Z.value = [a, b];
          Z.deriv = endtoendjac(JA, JB);
          return;
        end
      end
      Z = fwdvalue.concatenated(2, varargin);
    end

    function Z = vertcat(varargin)
      if nargin == 2 && isa(varargin{1}, 'fwdvalue') && isa(varargin{2}, 'fwdvalue')
        Z = varargin{1};
        B = varargin{2};
        a = Z.value;
        b = B.value;
        JA = Z.deriv;
        JB = B.deriv;
        if iscolumn(a) && iscolumn(b) && (size(JA, 2) == size(JB, 2) || iscell(JA) || iscell(JB))
          Z.value = [a; b];
          Z.deriv = endtoendjac(JA, JB);
          return;
        end
      end
      Z = fwdvalue.concatenated(1, varargin);
    end

    function Z = cat(dim, varargin)
      checkdim('cat', dim);
      Z = fwdvalue.concatenated(dim, varargin);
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

    function answer = size_equal(varargin)  % lint: octave (MATLAB has no size_equal to overload)
      answer = true;
      for k = 2:nargin
        answer = answer && samesize(size(varargin{k}), size(varargin{1}));
      end
    end

    % The value is a real double array.
    function answer = isreal(~)
      answer = true;
    end

    function answer = isnumeric(~)
      answer = true;
    end

    function answer = isfloat(~)
      answer = true;
    end

    function answer = iscomplex(~)
      answer = false;
    end

    function answer = islogical(~)
      answer = false;
    end

    function answer = isinteger(~)
      answer = false;
    end

    function answer = issparse(~)
      answer = false;
    end

    function answer = ischar(~)
      answer = false;
    end

    function disp(X)
      sz = sprintf('-by-%d', size(X.value));
      fprintf('  a %s fwdvalue of %d independent variables (%d stored derivatives); its value:\n', ...
              sz(5:end), columnsof(X.deriv), nnz(X.jac));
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
      notprovided('double', ['double(X) would drop the derivative; X.value is the value, and ', ...
                  'F = fwdvalue.zeros(m, n, X) an array to assign values into']);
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

    function varargout = and(varargin) %#ok<STOUT>
      notprovided('and', 'test X.value');
    end

    function varargout = or(varargin) %#ok<STOUT>
      notprovided('or', 'test X.value');
    end

    function varargout = not(varargin) %#ok<STOUT>
      notprovided('not', 'test X.value');
    end

    function varargout = xor(varargin) %#ok<STOUT>
      notprovided('xor', 'test X.value');
    end

    function varargout = any(varargin) %#ok<STOUT>
      notprovided('any', 'test X.value');
    end

    function varargout = all(varargin) %#ok<STOUT>
      notprovided('all', 'test X.value');
    end

    function varargout = isnan(varargin) %#ok<STOUT>
      notprovided('isnan', 'test X.value');
    end

    function varargout = isinf(varargin) %#ok<STOUT>
      notprovided('isinf', 'test X.value');
    end

    function varargout = isfinite(varargin) %#ok<STOUT>
      notprovided('isfinite', 'test X.value');
    end

    function varargout = nnz(varargin) %#ok<STOUT>
      notprovided('nnz', 'count in X.value');
    end

    function varargout = find(varargin) %#ok<STOUT>
      notprovided('find', 'find in X.value');
    end

    function varargout = isequal(varargin) %#ok<STOUT>
      notprovided('isequal', 'compare X.value and X.jac');
    end

    function varargout = median(varargin) %#ok<STOUT>
      notprovided('median', 'pick the elements by indexing with the order of sort(X.value)');
    end

    function varargout = mode(varargin) %#ok<STOUT>
      notprovided('mode', 'its derivative is not defined');
    end

    function varargout = std(varargin) %#ok<STOUT>
      notprovided('std', 'sqrt(sum((X - mean(X)) .^ 2) / (numel(X) - 1)) is that of a vector');
    end

    function varargout = var(varargin) %#ok<STOUT>
      notprovided('var', 'sum((X - mean(X)) .^ 2) / (numel(X) - 1) is that of a vector');
    end

    function varargout = dot(varargin) %#ok<STOUT>
      notprovided('dot', 'sum(X .* Y) is the dot product of two vectors');
    end

    function varargout = mod(varargin) %#ok<STOUT>
      notprovided('mod', 'X - floor(X ./ y) .* y is mod(X, y)');
    end

    function varargout = rem(varargin) %#ok<STOUT>
      notprovided('rem', 'X - fix(X ./ y) .* y is rem(X, y)');
    end

    function varargout = gamma(varargin) %#ok<STOUT>
      notprovided('gamma', 'its derivative needs the digamma function');
    end

    function varargout = colon(varargin) %#ok<STOUT>
      notprovided('colon', 'a range is constant points: X.value(1):X.value(2)');
    end

    function varargout = arrayfun(varargin) %#ok<STOUT>
      notprovided('arrayfun', ['it would apply the function to the whole value at once; apply it to X, ', ...
                  'or to each X(i) in a loop']);
    end
  end

  methods (Access = private)
    % A fwdvalue of value v and derivative matrix J that the type made itself,
    % as a copy of the fwdvalue Z: no checks, no conversions.
    function Z = made(Z, v, J)
      Z.value = v;
      Z.deriv = J;
    end

    % The values of the operands of op and their derivative matrices, [] for a
    % constant, and one fwdvalue of them to make the result from.
    function [a, b, JA, JB, Z] = operands(op, X, Y)
      JA = [];
      JB = [];
      if isa(X, 'fwdvalue')
        a = X.value;
        JA = X.deriv;
        if iscell(JA)               % a pick of rows, formed here
          JA = unpicked(JA);
        end
        Z = X;
      elseif isa(X, 'double') && isreal(X)   % the common constant, without a call
        a = X;
      else
        a = constant(op, X);
      end
      if isa(Y, 'fwdvalue')
        b = Y.value;
        JB = Y.deriv;
        if iscell(JB)               % a pick of rows, formed here
          JB = unpicked(JB);
        end
        Z = Y;
        if issparse(JA) && size(JA, 2) ~= size(JB, 2)
          error(['fwdvalue:' op], 'fwdvalue: %s of values of %d and of %d independent variables', ...
                op, size(JA, 2), size(JB, 2));
        end
      elseif isa(Y, 'double') && isreal(Y)
        b = Y;
      else
        b = constant(op, Y);
      end
    end

    % The reduction f of an empty value: its value, and no derivative (the
    % default dimension where the call gave none: sum([]) is 0).
    function Z = constantof(X, f, count, dim)
      if count < 2
        v = f(X.value);
      else
        v = f(X.value, dim);
      end
      Z = made(X, v, sparse(numel(v), columnsof(X.deriv)));
    end

    % f applied element by element to X, with derivative df = f'(X.value).
    function Z = elementwise(X, f, df)
      checkreal(f);
      Z = X;                           % made() inline: a method call costs Octave about 10 microseconds
      Z.value = f;
      Z.deriv = rowscale(df, X.deriv);
    end

    % max or min of two operands, or of one over a dimension, with the index.
    function [Z, index] = extremum(op, X, Y, dim)
      count = nargin - 1;
      if count == 2
        [a, b, JA, JB, Z] = operands(op, X, Y);
        v = elementwiseof(op, str2func(op), a, b);
        if strcmp(op, 'max')
          first = a >= b | isnan(b);   % a tie takes the first operand
        else
          first = a <= b | isnan(b);
        end
        first = first & true(size(v));
        J = sparse(0, max(size(JA, 2), size(JB, 2)));
        rows = zeros(size(v));
        if issparse(JA)
          placed = expandedplaces(a, v);
          rows(first) = placed(first);
          J = JA;
        end
        if issparse(JB)
          placed = size(J, 1) + expandedplaces(b, v);
          rows(~first) = placed(~first);
          J = [J; JB];
        end
        Z = made(Z, v, pickrows(J, rows));
        return;
      end
      if ~isa(X, 'fwdvalue') || (count > 1 && ~(isnumeric(Y) && samesize(size(Y), [0 0])))
        error(['fwdvalue:' op], 'fwdvalue: %s(X, Y) or %s(X, [], dim) with X a fwdvalue', op, op);
      end
      if count < 3
        dim = firstdim(X.value);
      end
      checkdim(op, dim);
      [v, index] = onvalue(op, str2func(op), X.value, [], dim);
      Z = made(X, v, pickrows(X.jac, alongdim(size(X.value), dim, index)));
    end

    % f moves, copies or drops elements without arithmetic: applied to the value,
    % and to the numbers of the elements, where a 0 is a constant zero.
    function Z = rearranged(op, X, f)
      v = onvalue(op, f, X.value);
      Z = made(X, v, pickrows(X.jac, f(reshape(1:numel(X.value), size(X.value)))));
    end
  end

  methods (Static, Access = private)
    % [parts{:}] along dim: the rows of the derivative matrices, stacked, in the
    % order the elements take.
    function Z = concatenated(dim, parts)
      count = numel(parts);
      values = cell(1, count);
      jacs = cell(1, count);           % [] for a constant part
      n = -1;
      for k = 1:count
        part = parts{k};
        if isa(part, 'fwdvalue')
          values{k} = part.value;
          J = part.deriv;              % each property read once
          if iscell(J)                 % a pick of rows, formed here
            J = unpicked(J);
          end
          jacs{k} = J;
          if n >= 0 && size(J, 2) ~= n
            error('fwdvalue:cat', 'fwdvalue: cat of values of %d and of %d independent variables', ...
                  n, size(J, 2));
          end
          n = size(J, 2);
          Z = part;
        else
          values{k} = full(constant('cat', part));
        end
      end
      keep = ~cellfun('isempty', values);
      if any(keep) && ~all(keep)       % brackets skip an empty part: [zeros(1, 0), X]
        values = values(keep);
        jacs = jacs(keep);
        count = numel(values);
      end
      L = size(values{1}, 2);
      if dim == 1 && count > 1 && L >= 1e3 && all(cellfun('size', values, 1) == 1) && ...
         all(cellfun('size', values, 2) == L) && all(cellfun('ndims', values) == 2)
        % Rows of one length: laid end to end and transposed, the same
        % matrix; Octave's cat of rows took 5 to 7 ms for three rows of 1e5
        % elements, this 1.3.
        v = reshape([values{:}], L, count).';
      else
        try                            % onvalue() inline: each call costs Octave microseconds
          v = cat(dim, values{:});
        catch err
          error('fwdvalue:cat', 'fwdvalue: %s', err.message);
        end
      end
      % The slices along dim, and each part's elements in one of them.
      sz = size(v);
      rounds = prod(sz(dim+1:end));
      Z.value = v;
      if rounds == 0
        Z.deriv = sparse(0, n);
      else
        Z.deriv = stackedjac(cellfun('prodofsize', values) / rounds, jacs, rounds, n);
      end
    end
  end
end

function notprovided(op, hint)
  error(['fwdvalue:' op], 'fwdvalue: %s is not provided for a fwdvalue: %s', op, hint);
end

% A constant operand as the type computes with it: a real double or logical
% array, as a double.
function c = constant(op, c)
  if ~(isa(c, 'double') || islogical(c)) || ~isreal(c)
    error(['fwdvalue:' op], ['fwdvalue: %s of a fwdvalue and a %s %s: the type holds real doubles; ', ...
          'convert the operand with double()'], op, complexity(c), class(c));
  end
  c = double(c);
end

function word = complexity(a)
  word = 'real';
  if isnumeric(a) && ~isreal(a)
    word = 'complex';
  end
end

% The dimension sum, mean and the other reductions work along by default: the
% first that is not 1.
function dim = firstdim(v)
  dim = find(size(v) ~= 1, 1);
  if isempty(dim)
    dim = 1;
  end
end

function checkdim(op, dim)
  if ~(isnumeric(dim) && isscalar(dim) && dim >= 1 && dim == fix(dim))
    error(['fwdvalue:' op], 'fwdvalue: %s(X, dim) is provided for a dimension dim only', op);
  end
end

% f on the values, what the host refuses (a size, an index) refused under op's
% identifier with the host's message.
function varargout = onvalue(op, f, varargin)
  try
    [varargout{1:max(nargout, 1)}] = f(varargin{:});
  catch err
    error(['fwdvalue:' op], 'fwdvalue: %s', err.message);
  end
end

% f(a, b) on the values of an element-wise or matrix operation, full.
function v = elementwiseof(op, f, a, b)
  v = full(onvalue(op, f, a, b));
end

function v = matrixof(op, f, a, b)
  if ~ismatrix(a) || ~ismatrix(b)
    error(['fwdvalue:' op], 'fwdvalue: %s is provided for matrices', op);
  end
  v = elementwiseof(op, f, a, b);
end

% A complex result (sqrt(-1), log(-1), ...) is refused as the constructor
% refuses a complex value, before its derivative is formed.
function checkreal(v)
  if ~isreal(v)
    error('fwdvalue:fwdvalue', 'fwdvalue: the result is complex; a fwdvalue holds a real value only');
  end
end

% The numbers of the elements of a that implicit expansion places at each
% element of v.
function places = expandedplaces(a, v)
  places = reshape(1:numel(a), size(a)) + zeros(size(v));
end

% The derivative matrix of an operand (J, [] for a constant; a its value) in
% the result v: its rows expanded as the value is, each scaled by d (none
% where d is []); [] for a constant.
function T = term(J, a, d, v)
  T = [];
  if ~issparse(J)
    return;
  end
  sz = size(v);
  sa = size(a);
  expand = numel(sa) ~= numel(sz) || any(sa ~= sz);
  if isempty(d)
    T = J;
  elseif numel(d) == 1
    T = scalejac(d, J);
  elseif numel(a) == 1                 % one row, scaled once for each element
    T = rowscale(d .* ones(sz), J);
    return;
  elseif expand
    T = rowscale(d .* ones(sz), pickrows(J, expandedplaces(a, v)));
    return;
  else
    T = rowscale(d .* ones(sz), J);
  end
  if expand
    T = pickrows(T, expandedplaces(a, v));
  end
end

% Two sizes are the same (isequal is an m-file in Octave, 40 microseconds a call).
function answer = samesize(a, b)
  answer = numel(a) == numel(b) && all(a == b);
end

% The sum of two derivative matrices, either of which may be [] (none).
function J = sumjac(A, B)
  if ~issparse(A)
    J = B;
  elseif ~issparse(B)
    J = A;
  else
    J = addjac(A, B, 1);
  end
end

% c * J for a constant scalar c: in Octave on the plug-ins, for a J of 3e3
% entries or more and a c other than 0, one pass of jac_sum that scales J
% alone (jac_sum(J, J, c, 0)), each value c * J's bit for bit, an entry that
% comes out 0 kept as jac_sum keeps it (c * J drops it); elsewhere the
% host's c * J (0 * J keeps an entry of J that is NaN or Inf, as NaN, where
% jac_sum's 0 takes no part). Measured on
% its own at the default threads, J of about 3 entries a column or of 1:
% 3e3 entries 22 microseconds against Octave's 34, 3e4 47 to 55 against 66
% to 148, 3e5 0.7 to 1.1 ms against 1.1 to 2.1, 9e5 1.9 against 6.7; 900
% entries 16 to 23 against 8 to 11.
function C = scalejac(c, J)
  if iscell(J)                         % a pick of rows: scaled as it is picked
    mode = octavemode();
    if mode ~= 0 && c ~= 0
      C = pickedsum(mode, J, J, full(double(c)), 0);
      return;
    end
    J = unpicked(J);
  end
  if nnz(J) >= 3e3 && c ~= 0
    mode = octavemode();
    if mode ~= 0
      C = plugin(mode, @jac_sum, J, J, full(double(c)), 0);
      return;
    end
  end
  C = c * J;
end

% A + B (sign 1) or A - B (sign -1) of two derivative matrices of one size:
% in Octave one pass of jac_sum, which keeps an entry that sums to 0, and
% subtracts without a negated copy of B, where the matrices hold 1e4 entries
% and an entry a column or more. Measured at the default threads: below an
% entry a column jac_sum's count and fill of each column took 1.1 to 1.5
% times as long as Octave's own sum (0.5 to 0.7 entries a column, 2e5 to 3e5
% columns), above it 0.4 to 0.9 times (at one thread 1.2 times on random
% rows, 0.4 to 0.6 on a stencil's); the two were even at about 8e3 entries,
% and 800 took 15 microseconds against 9.
function J = addjac(A, B, sign)
  try
    entries = nnz(A) + nnz(B);
  catch err                            % a pick of rows has no count: summed as it is picked
    names = {'minus', '', 'plus'};
    [mode, A, B] = pickroad(names{sign + 2}, A, B, err);
    if mode ~= 0
      J = pickedsum(mode, A, B, 1, sign);
    else
      J = addjac(A, B, sign);
    end
    return;
  end
  mode = 0;                            % asked only where the size could pay: a call costs microseconds
  if entries >= 1e4 && entries >= size(A, 2)
    mode = octavemode();
  end
  if mode ~= 0
    J = plugin(mode, @jac_sum, A, B, 1, sign);
  elseif sign > 0
    J = A + B;
  else
    J = A - B;
  end
end

% diag(da) * JA + diag(db) * JB, da and db of JA's rows: the product rule's
% two scalings and their sum (of op), in Octave one pass of jac_sum.
function J = scaledsum(JA, da, JB, db, op)
  mode = octavemode();                 % a direct call where it is not timed: each costs microseconds
  try
    if mode == 1
      J = jac_sum(JA, JB, da(:), db(:));
    elseif mode == 2
      J = timed(@jac_sum, JA, JB, da(:), db(:));
    else
      J = rowscale(da, JA) + rowscale(db, JB);
    end
  catch err                            % jac_sum refuses a pick of rows: scaled as it is picked
    [mode, JA, JB] = pickroad(op, JA, JB, err);
    if mode ~= 0
      J = pickedsum(mode, JA, JB, da(:), db(:));
    else
      J = scaledsum(JA, da, JB, db, op);
    end
  end
end

% The sum of the two terms of the product rule (see term); in Octave one
% pass of jac_sum where both operands carry a derivative matrix in the
% result's own shape.
function J = sumterms(op, JA, a, da, JB, b, db, v)
  sz = size(v);
  if issparse(JA) && issparse(JB) && ~isempty(da) && ~isempty(db) && samesize(size(a), sz) && ...
      samesize(size(b), sz) && octavemode() ~= 0
    J = scaledsum(JA, da .* ones(sz), JB, db .* ones(sz), op);
  else
    J = sumjac(term(JA, a, da, v), term(JB, b, db, v));
  end
end

% The rows of J for the element numbers in rows, a 0 a constant zero: J itself
% where rows keeps every element in order; in Octave on the plug-ins, for a J
% of 1e3 entries or more, jac_rows, which gives a 0 a row of no entries; else
% J(rows, :), a zero row appended only where a 0 asks for it. Measured on
% the whole Jacobian, in turns: the flux-form model of 300^2 and the
% kinetics of 1e5 cells took 0.7 to 0.85 of their time with every gather
% through jac_rows against those of fewer than 2e5 entries through
% J(rows, :) (which copies J once more where it appends the zero row); on
% its own jac_rows is 1.5 to 14 times as fast as J(rows, :) past 2e5
% entries, up to 1.5 times as slow on a slice below, and a call on a
% 100-entry J costs about 4 microseconds more.
%
% Where keep is given (X(i) of a value of 1e4 elements or more), J may be a
% pick {J, rows} (a pick of its rows is a pick of J's), and in Octave on the
% plug-ins a pick of 1e4 rows or more from a J of 1e4 entries or more stays
% the pair {J, rows}, formed only where an operation needs the matrix: a
% sum, the product rule and a scaling hand J and rows to jac_sum, which
% reads the picked rows from J itself, so X(p) + Y(q), c * X(p) and
% v .* X(p) write no copy of the picked rows. A value whose derivative is a
% pick has as many elements as its rows: 1e4 or more.
function J = pickrows(J, rows, keep)
  rows = rows(:);
  if nargin > 2 && iscell(J)
    first = J{2};
    J = J{1};
    given = rows ~= 0;
    rows(given) = first(rows(given));
  end
  m = size(J, 1);
  if numel(rows) == m && all(rows == (1:m)')
    return;
  end
  if nnz(J) >= 1e3
    mode = octavemode();
    if mode ~= 0 && nargin > 2 && numel(rows) >= 1e4 && nnz(J) >= 1e4
      J = {J, rows};
      return;
    elseif mode ~= 0
      J = plugin(mode, @jac_rows, J, rows);
      return;
    end
  end
  zero = rows == 0;
  if any(zero)
    rows(zero) = m + 1;
    J = [J; sparse(1, size(J, 2))];
  end
  J = J(rows, :);
end

% A derivative matrix as the type keeps it, formed: a pick {J, rows} becomes
% J(rows, :) (see pickrows).
function J = unpicked(J)
  if iscell(J)
    J = pickrows(J{1}, J{2});
  end
end

% The independent variables of a derivative matrix as the type keeps it.
function n = columnsof(J)
  if iscell(J)
    n = size(J{1}, 2);
  else
    n = size(J, 2);
  end
end

% The road of a consumer of derivative matrices that met a pick of rows {J,
% rows} in A or B (err, the error the matrices' road raised, is raised again
% where neither is one): the plug-ins' mode (octavemode()), and A and B as
% they are where it is not 0, formed where it is (the host's algebra chosen
% after the pick was made). The caller's test of the operands' columns took
% a pick for a matrix: op's refusal of values of different independent
% variables is made here.
function [mode, A, B] = pickroad(op, A, B, err)
  if ~iscell(A) && ~iscell(B)
    rethrow(err);
  end
  if columnsof(A) ~= columnsof(B)
    error(['fwdvalue:' op], 'fwdvalue: %s of values of %d and of %d independent variables', op, ...
          columnsof(A), columnsof(B));
  end
  mode = octavemode();
  if mode == 0
    A = unpicked(A);
    B = unpicked(B);
  end
end

% diag(a) * A + diag(b) * B, A or B (or both) a pick of rows {J, rows}, in
% Octave on the plug-ins (mode): one jac_sum that reads each pick's rows
% from its J, bit for bit jac_sum of the picked matrices.
function J = pickedsum(mode, A, B, a, b)
  pa = [];
  pb = [];
  if iscell(A)
    pa = A{2};
    A = A{1};
  end
  if iscell(B)
    pb = B{2};
    B = B{1};
  end
  J = plugin(mode, @jac_sum, A, B, a, b, pa, pb);
end

% The derivative matrix of two vectors end to end: J stacked, from 4e5
% entries by jac_stack (see stackedjac).
function J = endtoendjac(JA, JB)
  try
    entries = nnz(JA) + nnz(JB);
  catch err                            % a pick of rows has no count: formed first
    [~, JA, JB] = pickroad('cat', JA, JB, err);
    J = endtoendjac(unpicked(JA), unpicked(JB));
    return;
  end
  if entries >= 4e5
    mode = octavemode();
    if mode ~= 0
      J = plugin(mode, @jac_stack, [size(JA, 1), size(JB, 1)], JA, JB);
      return;
    end
  end
  J = [JA; JB];
end

% The derivative matrix of a concatenation of rounds slices, part k holding
% b(k) elements of each, in order: jacs{k} is its derivative matrix, or []
% for a constant part, whose rows hold no entries. Parts that lie whole one
% after the other are the host's vertcat, a constant's rows a block of no
% entries (in Octave cheaper than jac_stack: [zeros(m, 1), U, zeros(m, 1)]
% on a 300^2 grid 0.8 to 1.0 ms against 1.2 to 1.3, two parts of 1.8e4
% entries 0.033 against 0.063, one thread; and than the pick of rows that
% leaves the constant's rows out, 3.6 to 4.9); but from 4e5 entries, where
% jac_stack shares the columns among the threads, one jac_stack call (the
% least-squares model's two parts of 4.1e6 entries 6 to 9 ms against 44 to
% 57, two parts of 2e5 entries each 3.2 against 5.9; even at 3e5 to 5e5
% entries, at the default threads). Where rows move, in Octave on
% the plug-ins one jac_stack call at any size (the same grid's outer padding
% 1.2 to 2.3 ms against 2.5 to 3.5 for vertcat and jac_rows; three
% interleaved rows of 1e5 cells 7.8 to 9, 12 once, against 10.4 to 11.7 for
% vertcat and jac_transpose, about even at one thread on a busy machine; on
% a 3-element value the call costs less m-code than the pick of rows);
% elsewhere the parts that hold values stacked, then their rows picked in
% the elements' order (0, a row of no entries, for a constant element).
function J = stackedjac(b, jacs, rounds, n)
  isvalue = ~cellfun('isempty', jacs);
  mode = octavemode();
  if ~any(isvalue)
    J = sparse(rounds * sum(b), n);
  elseif rounds == 1 && mode ~= 0 && sum(cellfun(@nnz, jacs)) >= 4e5
    J = plugin(mode, @jac_stack, b, jacs{:});
  elseif rounds == 1 || numel(b) == 1
    for k = find(~isvalue)
      jacs{k} = sparse(b(k) * rounds, n);
    end
    J = vertcat(jacs{:});
  elseif mode ~= 0
    J = plugin(mode, @jac_stack, b, jacs{:});
  else
    rows = zeros(sum(b), rounds);      % slice by slice, each part's rows in J
    first = 0;
    at = 0;
    for k = 1:numel(b)
      if isvalue(k)
        rows(at+1:at+b(k), :) = first + reshape(1:b(k) * rounds, b(k), rounds);
        first = first + b(k) * rounds;
      end
      at = at + b(k);
    end
    J = pickrows(vertcat(jacs{isvalue}), rows);
  end
end

% The numbers of the elements of an array of size sz along dim: one column a
% line, the elements in their order along dim; n is the number of elements.
function [lines, n] = linesalong(sz, dim)
  sz(end+1:dim) = 1;
  n = prod(sz);
  block = reshape(1:n, prod(sz(1:dim-1)), sz(dim), prod(sz(dim+1:end)));
  lines = reshape(permute(block, [2 1 3]), sz(dim), []);
end

% The element numbers, in an array of size sz, of the elements that index
% chose along dim (index holds a place along dim for each element of the
% result).
function rows = alongdim(sz, dim, index)
  rows = zeros(0, 1);
  if isempty(index)
    return;
  end
  sz(end+1:dim) = 1;
  before = prod(sz(1:dim-1));
  after = prod(sz(dim+1:end));
  index = reshape(index, before, [], after);
  rows = (1:before)' + before * (index - 1) + before * sz(dim) * reshape(0:after-1, 1, 1, []);
  rows = rows(:);
end

% speye(n), without the m-file of Octave's speye (25 microseconds a call);
% in Octave through eye(n), a diagonal matrix there, made sparse with no
% triplets to sort (n = 3e5: 3.2 to 5 ms against 6.3 to 20).
function S = identity(n)
  if exist('OCTAVE_VERSION', 'builtin')
    S = sparse(eye(n));                % Octave's eye(n) is a diagonal matrix: no n triplets sorted
  else
    S = sparse(1:n, 1:n, 1, n, n);
  end
end

% The sparse matrix that sums the elements of an array of size sz along dim:
% element i + before*(j-1) of the sum is the sum of the elements (i, k, j).
function S = summing(sz, dim)
  sz(end+1:dim) = 1;
  before = prod(sz(1:dim-1));
  after = prod(sz(dim+1:end));
  if before == 1 && after == 1         % a vector summed whole: no kron
    S = sparse(ones(1, sz(dim)));
  else
    S = kron(identity(after), kron(ones(1, sz(dim)), identity(before)));
  end
end

% The derivative matrix of A \ X for a constant A and a p-by-q value X of
% derivative matrix J: the same solve on each column's block of rows.
function C = solved(A, J, p, q)
  n = size(J, 2);
  C = sparse(A \ reshape(J, p, q * n));
  C = reshape(C, size(C, 1) * q, n);
end

% The derivative matrices, by the plug-ins or by the host's sparse algebra:
% backendmode() is 1 for the plug-ins, 0 for the host's algebra, and 2 for
% the plug-ins with the time spent in them added up (fwdvalue.timing).
function mode = backendmode(choose)
  persistent current;
  if isempty(current)
    current = 1;
  end
  if nargin > 0
    current = choose;
    octavemode(choose * (exist('OCTAVE_VERSION', 'builtin') ~= 0));
  end
  mode = current;
end

% The seconds spent in the plug-ins since the last reset (a negative
% argument), with seconds added.
function total = pluginseconds(seconds)
  persistent spent;
  if isempty(spent) || (nargin > 0 && seconds < 0)
    spent = 0;
  elseif nargin > 0
    spent = spent + seconds;
  end
  total = spent;
end

function t = medianseconds(f, reps)
  times = zeros(reps, 1);
  for k = 1:reps
    start = tic;
    f();
    times(k) = toc(start);
  end
  t = median(times);
end

% A plug-in's result, the time it took added up (backendmode() 2).
function C = timed(f, varargin)
  start = tic;
  C = f(varargin{:});
  pluginseconds(toc(start));
end

% Plug-in f's result on the arguments, timed where the caller's backendmode()
% is 2 (a caller passes what it asked, saving a call).
function C = plugin(mode, f, varargin)
  if mode == 2
    C = timed(f, varargin{:});
  else
    C = f(varargin{:});
  end
end

% backendmode() in GNU Octave, 0 elsewhere: the plug-ins beyond the four
% derivatives (sums, row gathers, stacking) replace host operations only in
% the host where they were measured to pay; elsewhere the host's own algebra
% forms those matrices, as backend('builtin') does. backendmode() sets it, so
% that a road asks one function, not two (each call costs Octave about 5
% microseconds).
function mode = octavemode(choose)
  persistent current;
  if nargin > 0
    current = choose;
  elseif isempty(current)
    current = backendmode() * (exist('OCTAVE_VERSION', 'builtin') ~= 0);
  end
  mode = current;
end

% diag(v) * J; a J of one row is scaled once for each element of v. A pick
% of rows {J, rows} is scaled as it is picked, by jac_sum, whose rule for the
% rows a v leaves out and whose products are jac_rowscale's.
function C = rowscale(v, J)
  mode = backendmode();
  if iscell(J)
    if mode ~= 0
      C = pickedsum(mode, J, J, v(:), 0);
      return;
    end
    J = unpicked(J);
  end
  if mode == 1
    C = jac_rowscale(v(:), J);
  elseif mode == 2
    C = timed(@jac_rowscale, v(:), J);
  elseif size(J, 1) == 1
    C = sparse(v(:)) * J;
  else
    C = spdiags(v(:), 0, numel(v), numel(v)) * J;
  end
end

% The derivative matrix of the transpose of a value of size sz.
function C = transposejac(J, sz)
  mode = backendmode();                % once: each call costs Octave microseconds
  if sz(1) <= 1 || sz(2) <= 1          % a vector's (or an empty's) elements keep their order
    C = J;
  elseif mode == 1
    C = jac_transpose(J, sz(1));
  elseif mode == 2
    C = timed(@jac_transpose, J, sz(1));
  else
    C = J(reshape(reshape(1:size(J, 1), sz(1), []).', [], 1), :);
  end
end

% The derivative matrix of S * x for a constant S and a vector value x, in
% the backend's mode (a caller that has asked for it passes it).
function C = vectorproduct(S, J, mode)
  if nargin < 3
    mode = backendmode();
  end
  if isempty(S)
    C = sparse(size(S, 1), size(J, 2));
  elseif mode == 1
    C = jac_lmatmul(sparse(S), J);
  elseif mode == 2
    C = timed(@jac_lmatmul, sparse(S), J);
  else
    C = S * J;
  end
end

% The derivative matrix of A * X for a constant A and a value X of size sz.
% jac_matmul reads J in X's own column-major order: for a matrix X it takes
% the place of jac_transpose and jac_lmatmul (which reads X row by row), the
% same products without the copy of J in row order, in MATLAB as in Octave.
% A vector X's two orders are one, and jac_lmatmul forms its product.
function C = leftproduct(A, J, sz)
  mode = backendmode();
  if isempty(A) || isempty(J)
    C = sparse(size(A, 1) * sz(2), size(J, 2));
  elseif mode == 0
    C = kron(identity(sz(2)), A) * J;
  elseif sz(1) > 1 && sz(2) > 1
    C = plugin(mode, @jac_matmul, sparse(A), J);
  else
    C = vectorproduct(A, J, mode);
  end
end

% The derivative matrix of X * B for a value X of p rows and a constant B:
% jac_matvec for a vector B, jac_rmatmul for a matrix B. jac_rmatmul takes the
% place of jac_lmatmul on B.' and X.' (X's own order) and the jac_transpose
% of that product: the same products without the copies of B.' and of the
% product, in MATLAB as in Octave.
function C = rightproduct(B, J, p)
  mode = backendmode();
  if isempty(B) || isempty(J)          % no entries, and no plug-in call on a size of 0
    C = sparse(p * size(B, 2), size(J, 2));
  elseif mode == 0
    C = kron(B.', identity(p)) * J;
  elseif size(B, 2) == 1
    C = plugin(mode, @jac_matvec, J, B);
  else
    C = plugin(mode, @jac_rmatmul, J, B);
  end
end

%!test
%! % A residual of the kinds users write, against its Jacobian by hand.
%! n = 6;
%! L = spdiags (ones (n, 1) * [1 -2 1], -1:1, n, n);
%! u = (1:n)' / n;
%! X = fwdvalue.independent (u);
%! F = L * X + exp (X) .* X - 2 * X(end);
%! want = L + spdiags (exp (u) .* (1 + u), 0, n, n) - 2 * sparse (1:n, n, 1, n, n);
%! assert (F.value, L * u + exp (u) .* u - 2 * u(end), 1e-14);
%! assert (full (F.jac), full (want), 1e-14);
%!test
%! % Assembled into a constant value, element by element.
%! X = fwdvalue.independent ([2; 3]);
%! F = fwdvalue.zeros (3, 1, X);
%! F(1) = X(1) * X(2);
%! F(3) = X(2) .^ 2;
%! assert (full (F.jac), [3 2; 0 0; 0 6]);
%!error id=fwdvalue:lt fwdvalue.independent (1) < 2
%!error id=fwdvalue:plus fwdvalue.independent (1) + int32 (2)
