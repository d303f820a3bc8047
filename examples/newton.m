function newton(n)
% NEWTON  Newton's method on a nonlinear diffusion-reaction problem on an
% n-by-n grid (n = 200 by default), each Jacobian from the forward-mode
% value fwdvalue (autodiff/fwdvalue.m):
%
%   F(U) = L*U + U*L.' + C .* U.^2 - S = 0,
%
% where L = tridiag(-1, 2, -1) / h^2 is the discrete -d^2/dx^2 with zero
% boundary values, so that L*U + U*L.' is the discrete -Laplacian of U, C > 0 a
% reaction coefficient and S > 0 a source. The Jacobian of F with respect to
% the n^2 unknowns is formed by the four plug-ins, and again by the host's own
% sparse algebra (fwdvalue.backend('builtin')) to compare results and times.
%
% Run it in this folder (cd here) with the plug-ins and fwdvalue on the path:
% the release's folder as its INSTALL.txt says, a folder jacmex_build or
% cmake --install made, or pkg load jacmex. From the sources, after a build:
%
%   octave-cli --eval "addpath('build/octave', 'autodiff', 'examples'); newton(300)"

  if nargin < 1
    n = 200;
  end
  h = 1 / (n + 1);
  [x, y] = ndgrid((1:n) * h);
  L = spdiags(ones(n, 1) * [-1 2 -1], -1:1, n, n) / h^2;
  C = 50 * (1 + x + y);
  S = 100 * exp(-20 * ((x - 0.5).^2 + (y - 0.3).^2));
  residual = @(U) L*U + U*L.' + C .* U.^2 - S;

  fprintf('Newton on a %d-by-%d grid: %d unknowns\n', n, n, n^2);
  fprintf('%4s %14s %14s %12s %12s %9s\n', 'step', '|F(U)|', '|step|', 'J plug-ins', 'J built-in', 'speed-up');
  U = zeros(n);
  converged = false;
  for step = 0:20
    fwdvalue.backend('mex');
    tic; F = residual(fwdvalue.independent(U)); tmex = toc;
    fwdvalue.backend('builtin');
    tic; R = residual(fwdvalue.independent(U)); tbuiltin = toc;
    fwdvalue.backend('mex');
    assert(norm(F.jac - R.jac, 1) <= 1e-12 * norm(R.jac, 1), 'the two Jacobians differ');
    r = norm(F.value(:));
    if r <= 1e-9 * norm(S(:))
      fprintf('%4d %14.6e %14s %12.4f %12.4f %8.1fx\n', step, r, '', tmex, tbuiltin, tbuiltin / tmex);
      converged = true;
      break;
    end
    du = F.jac \ F.value(:);
    fprintf('%4d %14.6e %14.6e %12.4f %12.4f %8.1fx\n', step, r, norm(du), tmex, tbuiltin, tbuiltin / tmex);
    U = U - reshape(du, n, n);
  end
  if ~converged
    error('newton:noConvergence', 'newton: no convergence in 20 steps');
  end
  fprintf('converged: max U = %.6f\n', max(U(:)));
end
