% Calculus as the oracle: the forward-mode value of autodiff/fwdvalue.m,
% built on the four plug-ins, differentiates residuals whose Jacobians are
% known in closed form. This checks the conventions of all four (the element
% order J's rows follow, what each output lists) against mathematics. Run
% with examples/ on the path.

%!shared tol
%! tol = 1e-12;

%!test
%! % A 2-D diffusion-reaction residual on a rectangular grid: d/dU of
%! % L*U + U*M.' + U.^2 .* C is kron(I, L) + kron(M, I) + diag(2*C(:).*U(:)).
%! rand ("seed", 7);
%! for shape = [1 1; 4 3; 7 9; 12 5]'
%!   p = shape(1); q = shape(2);
%!   L = spdiags (rand (p, 3), -1:1, p, p); M = spdiags (rand (q, 3), -1:1, q, q);
%!   U = rand (p, q) - 0.5; C = rand (p, q);
%!   X = fwdvalue.independent (U);
%!   F = L * X + X * M.' + X.^2 .* C;
%!   analytic = kron (speye (q), L) + kron (M, speye (p)) + spdiags (2 * C(:) .* U(:), 0, p*q, p*q);
%!   assert (F.value, L * U + U * M.' + U.^2 .* C, tol);
%!   assert (full (F.jac), full (analytic), tol);
%! endfor

%!test
%! % U*w for a constant vector w: the derivative is kron(w.', I).
%! rand ("seed", 8);
%! for shape = [1 1; 5 1; 1 6; 4 7]'
%!   p = shape(1); q = shape(2);
%!   U = rand (p, q); w = rand (q, 1);
%!   G = fwdvalue.independent (U) * w;
%!   assert (full (G.jac), kron (w.', eye (p)), tol);
%! endfor

%!test
%! % A*X with a non-square A, X.' and v .* X, each against its closed form,
%! % and a chain of them against the product of their Jacobians.
%! rand ("seed", 9);
%! A = sprand (5, 3, 0.6); U = rand (3, 4); v = rand (3, 4);
%! X = fwdvalue.independent (U);
%! assert (full ((A * X).jac), full (kron (speye (4), A)), tol);
%! T = reshape (reshape (1:12, 3, 4).', [], 1);
%! assert (full ((X.').jac), full (speye (12)(T, :)), tol);
%! assert (full ((v .* X).jac), diag (v(:)), tol);
%! Y = A * (v .* X);                      % d/dU = kron(I, A) * diag(v(:))
%! assert (full (Y.jac), full (kron (speye (4), A) * diag (v(:))), tol);
%! s = sum (sum ((A * X).^2));            % a scalar: the gradient 2*A.'*(A*U)
%! assert (full (s.jac), reshape (2 * A.' * (A * U), 1, []), tol);

%!test
%! % Newton's method of examples/newton.m converges on a small grid.
%! out = evalc ("newton (20)");
%! assert (! isempty (strfind (out, "converged")), out);

%!test
%! % Element-wise functions, quotients, powers and products with a scalar,
%! % each against its closed form, through the plug-ins and the built-ins.
%! rand ("seed", 10);
%! U = rand (2, 3) + 0.5; c = rand (2, 3) + 0.5;
%! X = fwdvalue.independent (U);
%! % (No space before a call's parenthesis inside braces: it would split the element.)
%! cases = {@(X) exp(X),   exp(U(:));           @(X) log(X),  1 ./ U(:);
%!          @(X) sin(X),   cos(U(:));           @(X) cos(X),  -sin(U(:));
%!          @(X) sqrt(X),  0.5 ./ sqrt(U(:));   @(X) X ./ c,  1 ./ c(:);
%!          @(X) c ./ X,   -c(:) ./ U(:).^2;    @(X) X .^ 3,  3 * U(:).^2;
%!          @(X) X .^ 0.5, 0.5 ./ sqrt(U(:));   @(X) X ./ X,  zeros(6, 1);
%!          @(X) 2 * X,    2 * ones(6, 1);      @(X) X * 2,   2 * ones(6, 1);
%!          @(X) X / 4,    ones(6, 1) / 4;      @(X) (X .* c) ./ (X + 1), c(:) ./ (U(:) + 1).^2};
%! for backend = {"mex", "builtin"}
%!   fwdvalue.backend (backend{1});
%!   for k = 1:rows (cases)
%!     F = cases{k, 1} (X);
%!     assert (full (F.jac), diag (cases{k, 2}), tol);
%!   endfor
%! endfor
%! fwdvalue.backend ("mex");

%!test
%! % Indexing picks the rows of the chosen elements, in the order of the
%! % result; X * Y follows the product rule; X * c for a scalar value X.
%! rand ("seed", 11);
%! U = rand (3, 4); V = rand (4, 2);
%! X = fwdvalue.independent (U);
%! place = reshape (1:12, 3, 4);
%! for subs = {{5}, {2, 3}, {":"}, {2, ":"}, {[3 1], [4 2]}, {[7 2 7]}}
%!   Y = X(subs{1}{:});
%!   assert (Y.value, U(subs{1}{:}));
%!   assert (full (Y.jac), full (speye (12)(place(subs{1}{:})(:), :)));
%! endfor
%! Y = X(end); assert (full (Y.jac), full (speye (12)(12, :)));
%! Z = fwdvalue.independent ([U(:); V(:)]);
%! P = reshape (Z(1:12), 3, 4) * reshape (Z(13:20), 4, 2);
%! assert (P.value, U * V, tol);
%! assert (full (P.jac), [kron(V.', eye (3)), kron(eye (2), U)], tol);
%! s = X(2, 3);
%! assert (full ((s * V).jac), full (V(:) * speye (12)(8, :)), tol);

%!error <constant exponent> fwdvalue.independent (2) .^ fwdvalue.independent (3)
%!error <X / B is provided for a scalar B only> fwdvalue.independent ([1 2]) / [1 2]
%!error <not provided> fwdvalue.independent ([1 2]){1}

%!test
%! % fsolve of examples/bratu.m converges with the Jacobian to the solution it
%! % finds without it.
%! out = evalc ("bratu (50)");
%! assert (! isempty (regexp (out, "with the Jacobian: .* info 1")), out);
%! d = str2double (regexp (out, "differ by (\\S+)", "tokens", "once"){1});
%! assert (d < 1e-8, out);

%!function Z = assigninto (W)
%!  % Assignment into a value, on a fwdvalue as on plain doubles: an element,
%!  % a column, growth (new elements are zeros) and deletion.
%!  Z = W(:, 1);
%!  Z(2) = W(1) * 2;
%!  Z(:, 2) = W(:, 3);
%!  Z(4, 3) = W(5);
%!  Z(1, :) = [];
%!  Z(end + 1, 1) = 7;
%!endfunction

%!function checkop (op, U)
%!  % op on a fwdvalue of U against op on plain doubles: the value, its
%!  % size, and the derivative matrix by central differences.
%!  Z = op (fwdvalue.independent (U));
%!  V = op (U);
%!  assert (isa (Z, "fwdvalue"), func2str (op));
%!  what = func2str (op);
%!  assert (isequal (size (Z), size (V)), what);
%!  assert (isequal ([numel(Z), ndims(Z), length(Z), isempty(Z), isscalar(Z), isvector(Z), isrow(Z), iscolumn(Z)],
%!                   [numel(V), ndims(V), length(V), isempty(V), isscalar(V), isvector(V), isrow(V), iscolumn(V)]), what);
%!  assert (max (abs (Z.value(:) - V(:))) <= 1e-14 * max (1, max (abs (V(:)))), what);
%!  h = 1e-6;
%!  D = zeros (numel (V), numel (U));
%!  for k = 1:numel (U)
%!    E = zeros (size (U));
%!    E(k) = h;
%!    D(:, k) = (reshape (op (U + E), [], 1) - reshape (op (U - E), [], 1)) / (2 * h);
%!  endfor
%!  assert (isequal (size (Z.jac), [numel(V), numel(U)]), what);
%!  assert (max (abs (full (Z.jac(:)) - D(:))) <= 1e-6 * max (1, max (abs (D(:)))), what);
%!endfunction

%!test
%! % Each operation the help lists, at a point away from kinks, through the
%! % plug-ins and through the built-ins. W is a 3-by-4 value with entries in
%! % (0.2, 0.8); C, w and A are constants.
%! rand ("seed", 12);
%! U = 0.2 + 0.6 * rand (3, 4);
%! C = rand (3, 4) + 0.5; w = rand (4, 1); A = sprand (5, 3, 0.6); B = rand (4, 2); r = rand (1, 4);
%! ops = {@(W) W + C, @(W) C + W, @(W) W - C, @(W) C - W, @(W) -W, @(W) +W, @(W) W + W, ...
%!        @(W) W(1) + C, @(W) C - W(2), @(W) W(:, 1) + W(1, 1:3), @(W) W(:, 1) - W(1, :), @(W) W + r, ...
%!        @(W) W .* C, @(W) C .* W, @(W) W .* W, @(W) W(1) .* C, @(W) W(:, 1) .* W(1, :), @(W) W .* r, ...
%!        @(W) W ./ C, @(W) C ./ W, @(W) W ./ W, @(W) W ./ W(1), @(W) W(:, 2) ./ W(1, :), @(W) W(1) .\ W, ...
%!        @(W) 2 * W, @(W) W * 2, @(W) W / 4, @(W) 4 \ W, @(W) W(1) * W(2), @(W) W(1) * C, ...
%!        @(W) W .^ 3, @(W) W .^ C, @(W) W .^ 0.5, @(W) 2 .^ W, @(W) C .^ W(1), @(W) W(1) ^ 3, @(W) 3 ^ W(2), ...
%!        @exp, @log, @log10, @log1p, @expm1, @sqrt, @abs, @(W) abs(W - 1), @sin, @cos, @tan, @asin, @acos, ...
%!        @atan, @sinh, @cosh, @tanh, @(W) W.', @(W) W', @(W) W * w, @(W) A * W, @(W) W * B, ...
%!        @(W) W(:, 1:3) * W(1:3, :), @(W) W' * W, ...
%!        @sum, @(W) sum(W, 1), @(W) sum(W, 2), @(W) sum(W, 3), @(W) sum(W(:)), @(W) sum(W(2, :)), ...
%!        @(W) sum(reshape(W, 2, 3, 2), 3), @(W) sum(reshape(W, 2, 3, 2), 2), @mean, @(W) mean(W, 2), ...
%!        @(W) mean(W(:, 1)), @(W) W(5), @(W) W(2, 3), @(W) W(:), @(W) W(2, :), @(W) W([3 1], [4 2]), ...
%!        @(W) W(end), @(W) W(end, end - 1), @(W) W([7 2 7]), @(W) W(U > 0.5), @(W) reshape(W, 2, 6), ...
%!        @(W) reshape(W, 2, 3, 2), @(W) repmat(W, 2, 1), @(W) permute(reshape(W, 2, 3, 2), [3 1 2]), ...
%!        @(W) squeeze(reshape(W, 1, 3, 4)), @(W) circshift(W, 1), @(W) flip(W, 2), @fliplr, @flipud, ...
%!        @(W) diag(W(:, 1)), @diag, @triu, @(W) tril(W, -1), @(W) [W, W], @(W) [W; C(1, :)], ...
%!        @(W) [W(1), 2, W(2)], @(W) [W(:, 1); 5], @(W) cat(3, W, C), @assigninto, ...
%!        @(W) exp(W(1) * W(2)) + sin(W) .* log(W) ./ (1 + W .^ 2)};
%! for backend = {"mex", "builtin"}
%!   fwdvalue.backend (backend{1});
%!   for k = 1:numel (ops)
%!     checkop (ops{k}, U);
%!   endfor
%! endfor
%! fwdvalue.backend ("mex");

%!test
%! % What is not provided raises fwdvalue:<operation>.
%! X = fwdvalue.independent ([0.5 0.25; 0.75 0.125]);
%! cases = {@() double(X), "double"; @() single(X), "single"; @() logical(X), "logical";
%!          @() X == 1, "eq"; @() X ~= 1, "ne"; @() X < 1, "lt"; @() 1 > X, "gt"; @() X <= X, "le";
%!          @() X >= 1, "ge"; @() max(X), "max"; @() min(X), "min"; @() sort(X), "sort";
%!          @() prod(X), "prod"; @() cumsum(X), "cumsum"; @() norm(X), "norm"; @() floor(X), "floor";
%!          @() ceil(X), "ceil"; @() round(X), "round"; @() fix(X), "fix"; @() sign(X), "sign";
%!          @() X .^ X, "power"; @() (-2) .^ X, "power"; @() X ^ 2, "mpower"; @() X / [1 2; 3 4], "mrdivide";
%!          @() [1 2; 3 4] \ X, "mldivide"; @() sum(X, "all"), "sum"; @() X{1}, "subsref";
%!          @() fwdvalue(), "fwdvalue"; @() fwdvalue(1:3, speye(2)), "fwdvalue";
%!          @() fwdvalue(1i, 1), "fwdvalue"; @() sqrt(-X), "fwdvalue";
%!          @() X + fwdvalue(ones(2), sparse(4, 3)), "plus"; @() horzcat(X, fwdvalue(1, 1)), "cat";
%!          @() subsasgn(X, substruct("()", {1}, ".", "value"), 2), "subsasgn";
%!          @() subsasgn(X, substruct(".", "jac"), 2), "subsasgn"};
%! for k = 1:rows (cases)
%!   try
%!     cases{k, 1} ();
%!     error ("%s did not raise", func2str (cases{k, 1}));
%!   catch err
%!     assert (strcmp (err.identifier, ["fwdvalue:" cases{k, 2}]), [func2str(cases{k, 1}) ": " err.message]);
%!   end_try_catch
%! endfor

%!test
%! % disp and display show the value's size and number of variables.
%! X = fwdvalue.independent (ones (3, 4));
%! out = evalc ("disp (X)");
%! assert (! isempty (strfind (out, "3-by-4 fwdvalue of 12 independent variables")), out);
%! out = evalc ("X");
%! assert (strncmp (out, "X =", 3), out);
%! assert (! isempty (strfind (out, "3-by-4 fwdvalue")), out);

%!test
%! % Every method of fwdvalue is named in its help, by name or by operator.
%! text = get_help_text ("fwdvalue");
%! operators = struct ("plus", "X + Y", "minus", "X - Y", "uminus", "-X", "uplus", "+X", "times", "X .* Y",
%!                     "rdivide", "X ./ Y", "ldivide", "X .\\ Y", "mrdivide", "X / c", "mldivide", "c \\ X",
%!                     "power", "X .^ p", "mpower", "X ^ p", "transpose", "X.'", "ctranspose", "X'",
%!                     "mtimes", "X * w", "subsref", "X(i)", "subsasgn", "X(i) = Y", "eq", "==", "ne", "~=",
%!                     "lt", "<", "gt", ">", "le", "<=", "ge", ">=", "horzcat", "[X, Y]", "vertcat", "[X; Y]",
%!                     "numArgumentsFromSubscript", "X(i)", "fwdvalue", "fwdvalue(value, jac)");
%! for name = methods ("fwdvalue")'
%!   if (isfield (operators, name{1}))
%!     named = operators.(name{1});
%!   else
%!     named = name{1};
%!   endif
%!   assert (! isempty (strfind (text, named)), [name{1} " is not in the help of fwdvalue"]);
%! endfor
