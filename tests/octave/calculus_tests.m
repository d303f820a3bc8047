% Calculus as the oracle: the forward-mode value of autodiff/fwdvalue.m,
% built on the four plug-ins, differentiates residuals whose Jacobians are
% known in closed form. This checks the conventions of all four (the element
% order J's rows follow, what each output lists) against mathematics, and
% every operation of the type against central differences or its refusal.
% Run with autodiff/ and examples/ on the path.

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

%!function F = assembled (W)
%!  % A residual assembled as users write one: a preallocated constant value,
%!  % assigned element by element and by blocks.
%!  if (isa (W, "fwdvalue"))
%!    F = fwdvalue.zeros (size (W, 1) + 1, size (W, 2), W);
%!  else
%!    F = zeros (size (W, 1) + 1, size (W, 2));
%!  endif
%!  F(1, :) = W(1, :) .^ 2;
%!  for i = 2:size (W, 1)
%!    F(i, :) = W(i, :) - W(i - 1, :);
%!  endfor
%!  F(end, 2) = sum (W(:));
%!endfunction

%!function checkop (op, U)
%!  % op on a fwdvalue of U against op on plain doubles: the value, its
%!  % size, and the derivative matrix by central differences.
%!  Z = op (fwdvalue.independent (U));
%!  V = op (U);
%!  assert (isa (Z, "fwdvalue"), func2str (op));
%!  assert (! issparse (Z.value) && isa (Z.value, "double") && issparse (Z.jac), func2str (op));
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
%! % plug-ins, through the built-ins, and through the plug-ins on MATLAB's
%! % roads (tests/matlabpath/asmatlab: no OCTAVE_VERSION, so none of Octave's
%! % shorter roads). W is a 3-by-4 value with entries in (0.2, 0.8); C, w and
%! % A are constants.
%! rand ("seed", 12);
%! U = 0.2 + 0.6 * rand (3, 4);
%! C = rand (3, 4) + 0.5; w = rand (4, 1); A = sprand (5, 3, 0.6); B = rand (4, 2); r = rand (1, 4);
%! Q = sprand (3, 3, 0.5) + 2 * speye (3); R = rand (3, 2);
%! ops = {@(W) W + C, @(W) C + W, @(W) W - C, @(W) C - W, @(W) -W, @(W) +W, @(W) W + W, ...
%!        @(W) W(1) + C, @(W) C - W(2), @(W) W(:, 1) + W(1, 1:3), @(W) W(:, 1) - W(1, :), @(W) W + r, ...
%!        @(W) W .* C, @(W) C .* W, @(W) W .* W, @(W) W(1) .* C, @(W) W(:, 1) .* W(1, :), @(W) W .* r, ...
%!        @(W) W ./ C, @(W) C ./ W, @(W) W ./ W, @(W) W ./ W(1), @(W) W(:, 2) ./ W(1, :), @(W) W(1) .\ W, @(W) 3 ./ W(2), ...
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
%!        @(W) [W(:, 1); W(:, 2)], @(W) [W(1, :), W(2, :)], @(W) cat(1, W(:, 1), W(:, 3)), ...
%!        @(W) exp(W(1) * W(2)) + sin(W) .* log(W) ./ (1 + W .^ 2), ...
%!        @(W) W .^ W, @(W) W .^ W(1), @(W) W(:, 1) .^ W(1, :), @(W) W(1) ^ W(2), ...
%!        @log2, @sec, @csc, @cot, @asinh, @(W) acosh(W + 1), @atanh, @erf, @erfc, ...
%!        @(W) atan2(W, C), @(W) atan2(C - 1, W), @(W) atan2(W, W(:, end:-1:1) - 0.5), ...
%!        @(W) hypot(W, C), @(W) hypot(C, W), @(W) hypot(W, W - 0.5), ...
%!        @sign, @(W) floor(4 * W), @(W) ceil(4 * W), @(W) round(4 * W), @(W) fix(4 * W), ...
%!        @real, @conj, @imag, @(W) W - real(W) + imag(W), ...
%!        @(W) max(W, 0.5), @(W) max(0.5, W), @(W) min(W, 0.5), @(W) min(C, W), @(W) max(W, W(:, end:-1:1) + 0.01), ...
%!        @(W) min(W, r), @(W) max(W(:, 1), W(1, :) - 0.01), @max, @min, @(W) max(W, [], 2), @(W) min(W, [], 1), ...
%!        @(W) max(W, [], 3), @(W) max(W(:)), @(W) min(W(2, :)), ...
%!        @cumsum, @(W) cumsum(W, 2), @(W) cumsum(W, 3), @(W) cumsum(W(:)), @(W) cumsum(W(2, :)), ...
%!        @(W) cumsum(reshape(W, 2, 3, 2), 2), @(W) cumsum(reshape(W, 2, 3, 2), 3), @(W) cumsum(reshape(W, 1, 3, 4), 3), @cumprod, @(W) cumprod(W, 2), @(W) cumprod(W, 3), ...
%!        @prod, @(W) prod(W, 2), @(W) prod(W, 3), @(W) prod(W(:)), @(W) cumprod(reshape(W, 2, 3, 2), 3), ...
%!        @sort, @(W) sort(W, 2), @(W) sort(W, "descend"), @(W) sort(W(:), 1, "descend"), ...
%!        @norm, @(W) norm(W(:, 1)), @(W) norm(W(2, :)), @(W) norm(W, "fro"), @(W) norm(W(:), "fro"), ...
%!        @(W) [1 2 3; 3 1 2; 2 3 1] \ W, @(W) Q \ W, @(W) W / [4 1 0 0; 1 4 1 0; 0 1 4 1; 0 0 1 4], ...
%!        @(W) W(:, 1:2) / [2 1; 1 3], @(W) R \ W, ...
%!        @(W) interp1(1:4, W(1, :), [1.5 2 3.25 4]), @(W) interp1([0 0.5 2], W(:, 2), [0.1; 1.9], "linear"), ...
%!        @(W) interp1([3 2 1], W(:, 1), 1.5), @(W) interp1(1:3, W(:, 2).', [0 1 2.5 3]), ...
%!        @(W) W * B + W(:, 2:3), @(W) r * W.', @(W) W(:).' * W(:), @(W) W(:, 1).' * A.', @(W) A(:, 1:3) * W(:, 2), ...
%!        @(W) W(1, :) * B, @(W) assembled(W), @(W) [[0, W(1, :)]; [W(:, 1), W(:, 1:3) .^ 2, W(:, 4)]], ...
%!        @(W) [W(:); 5; C(:)], @(W) [W, C], @(W) [C; W; W], @(W) W(:, 1) * W(1, :), @(W) W(1, :).' * C(:, 1).', @(W) [W(:, 1:2), W(:, 2:4)], ...
%!        @(W) [W(1, :); W(3, :); C(2, :)], @(W) [W(2, :); 1:4], @(W) [W(2, 1:3); W(1, 2:4)] .* 2, ...
%!        @(W) W + sparse(C), @(W) sparse(C) - W, @(W) sparse(C) .* W, @(W) W ./ sparse(C), ...
%!        @(W) sparse(A) * W, @(W) W * sparse(B), @(W) W * sparse(w), @(W) [W; sparse(C)], @(W) max(W, sparse(C)), ...
%!        @(W) W + (C > 1), @(W) (C > 1) .* W, @(W) W .^ sparse(C), @(W) sparse(C(1)) .^ W, @(W) W(2) * sparse(C), ...
%!        @diff, @(W) diff(W, 2), @(W) diff(W, 1, 2), @(W) diff(W, 2, 2), @(W) diff(W, 0), ...
%!        @(W) diff(W(:)), @(W) diff(W(1, :), [], 2), @(W) diff([0, W(1, :), 0] .^ 2)};
%! asmatlab = fullfile (fileparts (which ("pluginnames")), "..", "matlabpath", "asmatlab");
%! warning ("off", "Octave:shadowed-function", "local");
%! unwind_protect
%!   for backend = {"mex", "builtin", "matlab"}
%!     if (strcmp (backend{1}, "matlab"))
%!       addpath (asmatlab, "-begin");
%!       fwdvalue.backend ("mex");        % the type asks the host again
%!     else
%!       fwdvalue.backend (backend{1});
%!     endif
%!     for k = 1:numel (ops)
%!       checkop (ops{k}, U);
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   rmpath (asmatlab);
%!   fwdvalue.backend ("mex");
%! end_unwind_protect

%!test
%! % Operations with an empty operand or result, or on a value of no
%! % independent variables: the host's size, and a derivative matrix of one
%! % row for each element, with no entry.
%! X = fwdvalue.independent (rand (3, 4));
%! N = fwdvalue (rand (3, 4), sparse (12, 0));
%! free = {@(W) W.', @(W) W * rand(4, 2), @(W) rand(2, 3) * W, @(W) W .* W, @(W) sum(W, 2), @(W) cumsum(W), ...
%!         @(W) cumsum(W, 2), @(W) cumprod(W), @(W) prod(W, 2), @(W) [W(1, :); W(2, :)], @(W) W(:, [2 1]) + 1, ...
%!         @(W) norm(W(:, 1)), @(W) W / [2 1 0 0; 1 2 0 0; 0 0 1 0; 0 0 0 1], @(W) sort(W, 2), @(W) max(W, [], 2)};
%! ops = {@(W) W([], :).', @(W) W(:, []).', @(W) W(:, []) * zeros(0, 5), @(W) W(:, []) * zeros(0, 1), ...
%!        @(W) W * ones(4, 0), @(W) W(:, []) * W([], :), @(W) ones(2, 3) * W(:, []), @(W) W(:, 1:3) * ones(3, 0), ...
%!        @(W) diff(W, 3, 1), @(W) diff(W, 5, 2), @(W) W([], :) * W(1, :).', @(W) diff(reshape(W, 2, 3, 2), 2, 3), ...
%!        @(W) diff(reshape(W, 2, 3, 2), 4, 3)};
%! for backend = {"mex", "builtin"}
%!   fwdvalue.backend (backend{1});
%!   for k = 1:numel (ops)
%!     Z = ops{k} (X);
%!     what = [backend{1} ": " func2str(ops{k})];
%!     assert (isequal (size (Z.value), size (ops{k} (X.value))), what);
%!     assert (isequal (size (Z.jac), [numel(Z.value), 12]) && nnz (Z.jac) == 0, what);
%!   endfor
%!   for k = 1:numel (free)
%!     Z = free{k} (N);
%!     what = [backend{1} ": " func2str(free{k})];
%!     assert (isequal (size (Z.value), size (free{k} (N.value))), what);
%!     assert (isequal (size (Z.jac), [numel(Z.value), 0]), what);
%!   endfor
%! endfor
%! fwdvalue.backend ("mex");

%!test
%! % What is not provided, or undefined where it is asked, raises
%! % fwdvalue:<operation>; so does every operand the type does not hold.
%! X = fwdvalue.independent ([0.5 0.25; 0.75 0.125]);
%! Z = fwdvalue.independent ([0 1; 2 3]);
%! cases = {@() double(X), "double"; @() single(X), "single"; @() logical(X), "logical";
%!          @() X == 1, "eq"; @() X ~= 1, "ne"; @() X < 1, "lt"; @() 1 > X, "gt"; @() X <= X, "le";
%!          @() X >= 1, "ge"; @() X & 1, "and"; @() X | 1, "or"; @() ~X, "not"; @() !X, "not";
%!          @() xor(X, 1), "xor"; @() any(X), "any"; @() all(X), "all"; @() isnan(X), "isnan";
%!          @() isinf(X), "isinf"; @() isfinite(X), "isfinite"; @() nnz(X), "nnz"; @() find(X), "find";
%!          @() isequal(X, X), "isequal"; @() isequal(1, X), "isequal"; @() median(X), "median";
%!          @() mode(X), "mode"; @() std(X), "std"; @() var(X), "var"; @() dot(X, X), "dot";
%!          @() mod(X, 1), "mod"; @() rem(X, 1), "rem"; @() gamma(X), "gamma";
%!          @() X + int32(2), "plus"; @() X .* int32(2), "times"; @() X + single(2), "plus";
%!          @() single(2) .* X, "times"; @() X - uint8(1), "minus"; @() X ./ int16(2), "rdivide";
%!          @() X .^ single(2), "power"; @() int8(2) * X, "mtimes"; @() X * single([1; 2]), "mtimes";
%!          @() X + 1i, "plus"; @() X + "a", "plus"; @() max(X, int32(1)), "max";
%!          @() horzcat(X, int8(1)), "cat"; @() vertcat(X, single([1 2])), "cat"; @() cat(1, X, {1}), "cat";
%!          @() horzcat(X, [1; 2; 3]), "cat"; @() X + ones(3), "plus"; @() X .* ones(3), "times";
%!          @() subsasgn(X, substruct("()", {1}), int8(1)), "subsasgn";
%!          @() subsasgn(X, substruct("()", {1}), [1 2]), "subsasgn"; @() subsasgn(X, substruct("()", {7}), []), "subsasgn";
%!          @() subsasgn(X, substruct("()", {0}), X(1)), "subsasgn"; @() subsasgn(X, substruct("()", {5, 5}), X(1:2)), "subsasgn";
%!          @() 0 .^ X, "power"; @() (-2) .^ X, "power"; @() [1 0; 2 1] .^ X, "power"; @() (X - 0.5) .^ X, "power";
%!          @() X ^ 2, "mpower"; @() X ^ X(1), "mpower"; @() X / X, "mrdivide"; @() [1 2; 3 4] / X, "mrdivide";
%!          @() X \ [1 2; 3 4], "mldivide"; @() ones(3) \ X, "mldivide"; @() X * ones(3), "mtimes";
%!          @() atan2(Z, 0), "atan2"; @() atan2(0, Z), "atan2"; @() hypot(Z, 0), "hypot"; @() hypot(Z, Z), "hypot";
%!          @() norm(X, 1), "norm"; @() norm(X, Inf), "norm"; @() norm(0 * X), "norm"; @() norm(X(:, 1) * 0), "norm";
%!          @() norm(fwdvalue.independent (eye (2))), "norm"; @() norm(reshape(X, 1, 1, 4)), "norm";
%!          @() interp1(X, [1 2 3 4], 2), "interp1"; @() interp1(1:4, X(:), X(1)), "interp1";
%!          @() interp1(1:4, X(:), 2, "cubic"), "interp1"; @() interp1([1 3 2 4], X(:), 2), "interp1";
%!          @() interp1(1:3, X(:), 2), "interp1"; @() interp1(1:4, X, 2), "interp1";
%!          @() max(X, [], "all"), "max"; @() max(X, 2, 1), "max"; @() min(X, [], 0), "min";
%!          @() sort(X, "up"), "sort"; @() diff(X, -1), "diff"; @() diff(X, 1, 0), "diff";
%!          @() diff(X, 2), "diff"; @() diff(X(1)), "diff"; @() diff(X(1, :), 3), "diff"; @() norm(X([], :)), "norm";
%!          @() arrayfun(@(x) x, X, "UniformOutput", false), "arrayfun"; @() X(1):X(2), "colon"; @() 1:X(4), "colon";
%!          @() X(3, 1), "subsref"; @() X(0), "subsref"; @() X(:, :, 2), "subsref"; @() reshape(X, 3, 1), "reshape";
%!          @() permute(X, [1 1]), "permute"; @() sort(X, 3), "sort"; @() diff(X, 1, 3), "diff";
%!          @() reshape(X, 1, 2, 2).', "transpose"; @() reshape(X, 1, 2, 2)', "transpose"; @() max(X, [], 1.5), "max"; @() X(:, 1) + ones(3, 1), "plus"; @() cumsum(X, 1.5), "cumsum"; @() prod(X, "all"), "prod";
%!          @() fwdvalue.zeros(2, 2), "zeros"; @() fwdvalue.zeros(2, "like", X), "zeros";
%!          @() sum(X, "all"), "sum"; @() X{1}, "subsref";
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
%!                     "numArgumentsFromSubscript", "X(i)", "fwdvalue", "fwdvalue(value, jac)",
%!                     "and", "&", "or", "|", "not", "~");
%! for method = meta.class.fromName ("fwdvalue").MethodList'
%!   name = {method{1}.Name};
%!   if (! strcmp (method{1}.Access, "public"))
%!     continue;                          % the type's own helpers
%!   elseif (isfield (operators, name{1}))
%!     named = operators.(name{1});
%!   else
%!     named = name{1};
%!   endif
%!   assert (! isempty (strfind (text, named)), [name{1} " is not in the help of fwdvalue"]);
%! endfor


%!test
%! % fwdvalue.zeros: a constant value of zeros of the size asked, with X's
%! % independent variables, in every form zeros takes.
%! X = fwdvalue.independent (rand (2, 3));
%! for sizes = {{3}, {2, 4}, {[1 5]}, {2, 3, 2}, {0, 3}}
%!   F = fwdvalue.zeros (sizes{1}{:}, X);
%!   assert (isa (F, "fwdvalue"));
%!   assert (F.value, zeros (sizes{1}{:}));
%!   assert (size (F.jac), [numel(F.value), 6]);
%!   assert (nnz (F.jac), 0);
%! endfor

%!test
%! % The queries of the type answer for its real double value.
%! X = fwdvalue.independent (0.5 + rand (3, 4));
%! assert ([isreal(X), isnumeric(X), isfloat(X)], [true true true]);
%! assert ([iscomplex(X), islogical(X), isinteger(X), issparse(X), ischar(X)], false (1, 5));
%! assert ([isobject(X), isa(X, "fwdvalue")], [true true]);
%! assert (class (X), "fwdvalue");
%! assert (size_equal (X, zeros (3, 4)) && size_equal (zeros (3, 4), X) && size_equal (X, X, X));
%! assert (! size_equal (X, zeros (4, 3)) && ! size_equal (zeros (3, 4), X, 1));
%! assert ([numel(X), ndims(X), length(X), columns(X), rows(X)], [12 2 4 4 3]);

%!test
%! % At a tie, max(X, Y) and min(X, Y) take the first operand's derivative, a
%! % constant's being zero; over a dimension the first element's; a NaN is
%! % skipped as the host skips it.
%! X = fwdvalue.independent ([1 2; 3 4]);
%! I = full (speye (4));
%! assert (full (max (X, 2).jac), I .* [0; 1; 1; 1]);         % the tie at X(1, 2) = 2 takes X's
%! assert (full (max (2, X).jac), I .* [0; 1; 0; 1]);        % and 2's here
%! assert (full (min (X, 3).jac), I .* [1; 1; 1; 0]);
%! assert (full (min (3, X).jac), I .* [1; 0; 1; 0]);
%! Y = fwdvalue.independent ([5 5 1; 2 5 5]);
%! [m, k] = max (Y, [], 2);
%! assert (m.value, [5; 5]);
%! assert (k, [1; 2]);
%! assert (full (m.jac), full (speye (6)([1 4], :)));
%! [m, k] = min (Y, [], 1);
%! assert (full (m.jac), full (speye (6)([2 3 5], :)));
%! assert (k, [2 1 1]);
%! N = fwdvalue.independent ([NaN 1; 2 NaN]);
%! assert (full (max (N, [], 1).jac), full (speye (4)([2 3], :)));
%! assert (full (max (N, 0).jac), full (speye (4)) .* [0; 1; 1; 0]);
%! A = fwdvalue.independent ([1; 4]); B = fwdvalue (2 * [1; 4], sparse ([1; 2], [2; 1], [5; 7], 2, 2));
%! assert (full (max (A, B / 2).jac), full (speye (2)));     % both ties take A's
%! assert (full (min (B / 2, A).jac), [0 2.5; 3.5 0]);       % and B's here

%!test
%! % sort with ties and NaN: the host's order, and the rows of J in it.
%! U = [3 NaN 1 3; 2 2 NaN 1; NaN 5 5 0];
%! X = fwdvalue.independent (U);
%! place = reshape (1:12, 3, 4);
%! for args = {{}, {2}, {"descend"}, {2, "descend"}, {1, "ascend"}}
%!   [S, k] = sort (X, args{1}{:});
%!   [s, k0] = sort (U, args{1}{:});
%!   assert (isequaln (S.value, s) && isequal (k, k0));
%!   if (isempty (args{1}) || ! isequal (args{1}{1}, 2))
%!     rows = place(sub2ind ([3 4], k0, repmat (1:4, 3, 1)));
%!   else
%!     rows = place(sub2ind ([3 4], repmat ((1:3)', 1, 4), k0));
%!   endif
%!   assert (isequal (S.jac, speye (12)(rows(:), :)));
%! endfor

%!test
%! % The derivative of X .^ 0 is 0 at 0 too; that of X .^ p for p >= 1 is
%! % finite there, and infinite for 0 < p < 1 (as the help says).
%! X = fwdvalue.independent ([0 2 0 3]);
%! assert (full ((X .^ 0).jac), zeros (4));
%! assert (full ((X .^ [0 1 2 0]).jac), diag ([0 1 0 0]));
%! assert (full ((X .^ 1).jac), eye (4));
%! assert (diag (full ((X .^ 0.5).jac)), [Inf; 0.5 / sqrt(2); Inf; 0.5 / sqrt(3)], 1e-15);

%!test
%! % prod and cumprod at zeros need no division: the derivative is the
%! % product of the other elements.
%! U = [2 0 3; 0 0 5];
%! X = fwdvalue.independent (U);
%! P = prod (X, 2);
%! assert (P.value, [0; 0]);
%! assert (full (P.jac), [0 0 6 0 0 0; 0 0 0 0 0 0]);
%! P = prod (X(1, :));
%! assert (full (P.jac), [0 0 6 0 0 0]);
%! C = cumprod (X(1, :));
%! assert (C.value, [2 0 0]);
%! assert (full (C.jac), [1 0 0 0 0 0; 0 0 2 0 0 0; 0 0 6 0 0 0]);
%! assert (full (prod (fwdvalue.independent ([0 0])).jac), [0 0]);

%!test
%! % Reductions of empty values: sum([]) is 0 and prod([]) 1, with no
%! % derivative; the others keep the host's sizes.
%! E = fwdvalue (zeros (0, 0), sparse (0, 5));
%! for f = {@sum, @prod, @(E) sum(E, 1), @(E) sum(E, 2), @mean, @cumsum, @cumprod, @max, @min, @sort, @(E) prod(E, 2)}
%!   Z = f{1} (E);
%!   assert (isequaln (Z.value, f{1} (zeros (0, 0))), func2str (f{1}));
%!   assert (isequal (size (Z.jac), [numel(Z.value), 5]), func2str (f{1}));
%!   assert (nnz (Z.jac), 0);
%! endfor
%! assert ((sum (E)).value, 0);
%! assert ((prod (E)).value, 1);
%! Z = sum (fwdvalue (zeros (0, 3), sparse (0, 2)));
%! assert (Z.value, zeros (1, 3));
%! assert (full (Z.jac), zeros (3, 2));

%!test
%! % Every bracket form that reaches the type, each row bracketed where a row
%! % holds no value (Octave refuses those before the type sees them).
%! X = fwdvalue.independent ([1; 2]);
%! z = zeros (2, 1);
%! forms = {@() [X; 1], [1; 2; 1], [1 0; 0 1; 0 0]; @() [0; X], [0; 1; 2], [0 0; 1 0; 0 1];
%!          @() [[0, z.', 0]; [z, [X, X], z]], [0 0 0 0; 0 1 1 0; 0 2 2 0], [];
%!          @() [X.', true], [1 2 1], [1 0; 0 1; 0 0]; @() [X; zeros(0, 1); X], [1; 2; 1; 2], [eye(2); eye(2)];
%!          @() [[], X], [1; 2], eye(2); @() [X, sparse(z)], [1 0; 2 0], [eye(2); zeros(2)];
%!          @() [zeros(1, 0), X], [1; 2], eye(2); @() [zeros(1, 0); X], [1; 2], eye(2);
%!          @() [X, zeros(1, 0), X], [1 1; 2 2], [eye(2); eye(2)]};
%! for k = 1:rows (forms)
%!   F = forms{k, 1} ();
%!   assert (F.value, forms{k, 2});
%!   if (! isempty (forms{k, 3}))
%!     assert (full (F.jac), forms{k, 3});
%!   endif
%! endfor
%! F = [[0, z.', 0]; [z, [X, X], z]];
%! assert (full (F.jac)([5 6 8 9], :), [eye(2); eye(2)]);
%! assert (nnz (F.jac), 4);

%!test
%! % cat along dimensions 1, 2 and 3 of values of several sizes, constants
%! % and empty parts: the derivative matrix holds the value parts' rows in the
%! % elements' order and no entry in a constant's, the same on both backends,
%! % small and past the size where the plug-ins take the stacking over.
%! rand ("seed", 17); randn ("seed", 17);
%! for scale = [1 60]
%!   n = 7 * scale;
%!   value = @(varargin) fwdvalue (randn (varargin{:}), sprandn (prod ([varargin{:}]), n, 0.4));
%!   cases = {1, {value(2, 3), ones(1, 3), value(4 * scale, 3), zeros(0, 3)};
%!            2, {value(3, 2), value(3, 1), 5 * ones(3, 2), zeros(3, 0), value(3, 3 * scale)};
%!            3, {value(2, 3), value(2, 3, 2), ones(2, 3), value(2, 3, scale)};
%!            1, {value(2, 3, 2), zeros(1, 3, 2), value(scale, 3, 2)};
%!            2, {value(2, 2, 3), value(2, scale, 3), ones(2, 1, 3)};
%!            1, {value(1, 40 * scale), value(1, 40 * scale), 2 * ones(1, 40 * scale), value(1, 40 * scale)};
%!            1, {ones(2, 2), value(2 * scale, 2)}; 2, {value(2, 2), value(2, 0), value(2, scale)};
%!            1, {value(3 * scale, 1), value(2, 1)}; 2, {value(1, 3), value(1, 2 * scale)}; 3, {value(2, 2)}};
%!   for c = 1:rows (cases)
%!     [dim, parts] = cases{c, :};
%!     values = places = parts;
%!     J = sparse (0, n);
%!     for k = 1:numel (parts)
%!       if (isa (parts{k}, "fwdvalue"))
%!         values{k} = parts{k}.value;
%!         places{k} = rows (J) + reshape (1:numel (values{k}), size (values{k}));
%!         J = [J; parts{k}.jac];
%!       else
%!         places{k} = zeros (size (parts{k}));
%!       endif
%!     endfor
%!     q = cat (dim, places{:})(:);
%!     q(q == 0) = rows (J) + 1;
%!     R = [J; sparse(1, n)](q, :);
%!     for backend = {"mex", "builtin"}
%!       fwdvalue.backend (backend{1});
%!       Z = cat (dim, parts{:});
%!       what = sprintf ("%s: case %d at scale %d", backend{1}, c, scale);
%!       assert (isequal (Z.value, cat (dim, values{:})), what);
%!       assert (isequal (Z.jac, R) && nnz (Z.jac) == nnz (R), what);
%!       if (dim < 3)
%!         B = feval ({"vertcat", "horzcat"}{dim}, parts{:});
%!         assert (isequal (B.jac, R), what);
%!       endif
%!     endfor
%!   endfor
%! endfor
%! fwdvalue.backend ("mex");

%!test
%! % Parts that lie whole one after the other and hold many entries: the
%! % stacking the plug-ins take over from vertcat, in the short road of two
%! % vectors and with a constant among three parts.
%! rand ("seed", 19);
%! X = fwdvalue (rand (3e3, 1), sprand (3e3, 400, 0.2));
%! Y = fwdvalue (rand (2e3, 1), sprand (2e3, 400, 0.25));
%! for backend = {"mex", "builtin"}
%!   fwdvalue.backend (backend{1});
%!   Z = [X; Y];
%!   assert (nnz (Z.jac) >= 4e5 && isequal (Z.jac, [X.jac; Y.jac]), backend{1});
%!   Z = [X; ones(5, 1); Y];
%!   assert (isequal (Z.jac, [X.jac; sparse(5, 400); Y.jac]) && isequal (Z.value, [X.value; ones(5, 1); Y.value]), backend{1});
%! endfor
%! fwdvalue.backend ("mex");

%!test
%! % fwdvalue.timing times a model's Jacobian on both backends and leaves the
%! % backend as it was.
%! fwdvalue.backend ("builtin");
%! unwind_protect
%!   out = evalc ("T = fwdvalue.timing (@(X) X .^ 2 + sum (X), rand (4, 1), 2);");
%!   assert (fwdvalue.backend (), "builtin");
%! unwind_protect_cleanup
%!   fwdvalue.backend ("mex");
%! end_unwind_protect
%! assert (T.plugins > 0 && T.builtin > 0 && T.speedup > 0);
%! assert (T.share >= 0 && T.share <= 1);
%! assert (! isempty (strfind (out, "backends differ by 0")), out);

%!test
%! % Sums, differences and product rules of values large enough for jac_sum
%! % (1e4 entries and more) give the host's Jacobian, values exactly, on two
%! % patterns and on one.
%! rand ("seed", 15);
%! U = 0.5 + rand (120, 100); V = 0.5 + rand (120, 100);
%! models = {@(X) X + X .^ 2, @(X) exp (X) - X, @(X) X .* sin (X), @(X) X ./ (1 + X), ...
%!           @(X) atan2 (X, 1 + X), @(X) hypot (X, X .^ 2), @(X) X .^ X, ...
%!           @(X) diff (X, 1, 2) - X(:, 2:end), @(X) X(:, [2:end, 1]) + X};
%! for k = 1:numel (models)
%!   Jb = [];
%!   for backend = {"builtin", "mex"}
%!     fwdvalue.backend (backend{1});
%!     F = models{k} (fwdvalue.independent (U));
%!     if (isempty (Jb))
%!       Jb = F.jac;
%!     endif
%!   endfor
%!   fwdvalue.backend ("mex");
%!   assert (nnz (Jb) >= 1e4);
%!   [~, ~, d] = find (F.jac - Jb);         % jac_sum keeps entries that cancel, as stored zeros
%!   assert (all (d == 0), func2str (models{k}));
%! endfor

%!test
%! % A value large enough for jac_sum (3e3 entries and more) scaled by a
%! % constant on every road gives the host's c * J, each value bit for bit,
%! % an entry of J that is NaN or Inf included; an entry that comes out 0 is
%! % kept on the plug-ins (c * J drops it), and 0 * X, the host's on both
%! % backends, keeps the NaN of 0 * NaN and 0 * Inf.
%! rand ("seed", 21); randn ("seed", 21);
%! J = sprandn (4e3, 300, 0.01);
%! [i, j, s] = find (J);
%! s(1) = NaN; s(2) = Inf; s(3) = -Inf; s(4) = 1e-300;
%! X = fwdvalue (rand (40, 100), sparse (i, j, s, 4e3, 300));
%! c = 1e-30;
%! ops = {@(X) c * X, @(X) X * c, @(X) c .* X, @(X) X .* c, @(X) X / 4, @(X) -2 * X(:, end:-1:1), ...
%!        @(X) X * sparse (3), @(X) 0 * X, @(X) X .* 0};
%! for k = 1:numel (ops)
%!   fwdvalue.backend ("builtin");
%!   R = ops{k} (X);
%!   fwdvalue.backend ("mex");
%!   F = ops{k} (X);
%!   what = func2str (ops{k});
%!   assert (isequal (F.value, R.value), what);
%!   [i, j, v] = find (F.jac);
%!   r = full (R.jac(sub2ind (size (R.jac), i, j)));
%!   assert (isequaln (v, r), what);                  % every entry, those kept as 0 too
%!   assert (nnz (r) == nnz (R.jac), what);            % and every entry of the host's among them
%! endfor
%! F = c * X;
%! assert (nnz (F.jac), nnz (X.jac));                % 1e-30 * 1e-300 is 0: kept
%! assert (nnz ((c * X).jac) > nnz (c * X.jac));

%!test
%! % Picks of rows from a value of 1e4 elements and more: sums, differences,
%! % product rules and scalings of picks read the picked rows from J itself,
%! % with no jac_rows call, and every other operation, F.jac, and the host's
%! % algebra chosen after a pick was made form the rows first; each gives the
%! % host's Jacobian, values exactly.
%! rand ("seed", 23);
%! U = 0.5 + rand (150, 100);
%! picksonly = {@(X) X(2:end, :) - X(1:end-1, :), @(X) X(2:end, :) .* X(1:end-1, :), ...
%!              @(X) 3 * X(:, 2:end), @(X) exp (X(:, 2:end)) + 1, @(X) X(:, [1:50, 52:100]) ./ X(:, [2:51, 53:100, 1]), ...
%!              @(X) X(:, 2:end)(2:end, :) .^ 2 + X(2:end, 1:end-1), @(X) X(2:end, :) .* U(2:end, :), ...
%!              @(X) X(3:end, :) .* X(2:end, :)(2:end, :)};
%! formed = {@(X) sum (X(2:end, :)), @(X) X(2:end, :).', @(X) [X(2:end, 1); X(1, 1)], ...
%!           @(X) [X(:, 2:end), X(:, 1)], @(X) sin (X(2:end, :)) * ones (100, 1), @(X) -X(2:end, :), ...
%!           @(X) reshape (X(2:end, :), [], 1)(1:2:end)};
%! models = [picksonly, formed];
%! for k = 1:numel (models)
%!   what = func2str (models{k});
%!   fwdvalue.backend ("builtin");
%!   R = models{k} (fwdvalue.independent (U));
%!   fwdvalue.backend ("mex");
%!   profile off; profile clear; profile on;
%!   F = models{k} (fwdvalue.independent (U));
%!   profile off;
%!   calls = profile ("info").FunctionTable;
%!   rowcalls = sum ([calls(strcmp ({calls.FunctionName}, "jac_rows")).NumCalls]);
%!   assert (rowcalls == 0 || k > numel (picksonly), what);
%!   assert (isequal (F.value, R.value), what);
%!   [~, ~, d] = find (F.jac - R.jac);      % jac_sum keeps entries that cancel, as stored zeros
%!   assert (all (d == 0) && isequal (size (F.jac), size (R.jac)), what);
%! endfor
%! % A pick met by the host's algebra, and by a value of other variables.
%! X = fwdvalue.independent (U);
%! P = X(2:end, :);
%! fwdvalue.backend ("builtin");
%! unwind_protect
%!   F = P .* P + P;
%! unwind_protect_cleanup
%!   fwdvalue.backend ("mex");
%! end_unwind_protect
%! p = reshape ((2:150)' + 150 * (0:99), [], 1);
%! assert (isequal (F.jac, spdiags (2 * P.value(:) + 1, 0, 14900, 14900) * X.jac(p, :)));
%! Y = fwdvalue (rand (149, 100), sparse (14900, 2));
%! fail ("P + Y", "plus of values of 15000 and of 2 independent variables");
%! fail ("Y .* P", "times of values of 2 and of 15000 independent variables");
%! fail ("vertcat (P(:), Y(:))", "cat of values of 15000 and of 2 independent variables");
