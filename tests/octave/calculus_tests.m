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
%! n = 20;
%! out = evalc ("newton");
%! assert (! isempty (strfind (out, "converged")), out);
