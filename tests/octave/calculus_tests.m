% Calculus as the oracle: the forward-mode value of examples/fwdvalue.m,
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
%! s = sum ((A * X).^2);                  % a scalar: the gradient 2*A.'*(A*U)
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
%!error <constant scalar B> fwdvalue.independent ([1 2]) / [1 2]
%!error <not provided> fwdvalue.independent ([1 2]){1}

%!test
%! % fsolve of examples/bratu.m converges with the Jacobian to the solution it
%! % finds without it.
%! out = evalc ("bratu (50)");
%! assert (! isempty (regexp (out, "with the Jacobian: .* info 1")), out);
%! d = str2double (regexp (out, "differ by (\\S+)", "tokens", "once"){1});
%! assert (d < 1e-8, out);
