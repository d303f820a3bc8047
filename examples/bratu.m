function bratu(n)
% BRATU  fsolve on the 1-D Bratu problem (n = 2000 interior points by
% default), with the Jacobian of the residual from the forward-mode value
% fwdvalue (autodiff/fwdvalue.m):
%
%   -u'' - lambda * exp(u) = 0 on (0, 1),  u(0) = u(1) = 0,
%
% on n interior points: F(u) = L*u - lambda*exp(u), L = tridiag(-1, 2, -1)/h^2.
% fsolve (Octave's, or the Optimization Toolbox's in MATLAB) is run with the
% Jacobian ('Jacobian', 'on') and, for comparison, without it, when it
% approximates the Jacobian by finite differences.
%
% Run it in this folder (cd here) with the plug-ins and fwdvalue on the path:
% the release's folder as its INSTALL.txt says, a folder jacmex_build or
% cmake --install made, or pkg load jacmex. From the sources, after a build:
%
%   octave-cli --eval "addpath('build/octave', 'autodiff', 'examples'); bratu(2000)"

  if nargin < 1
    n = 2000;
  end
  lambda = 1;
  h = 1 / (n + 1);
  L = spdiags(ones(n, 1) * [-1 2 -1], -1:1, n, n) / h^2;

  u0 = zeros(n, 1);
  tic;
  [u, F, info, out] = fsolve(@(u) residual(u, L, lambda), u0, optimset('Jacobian', 'on', 'TolFun', 1e-10));
  t = toc;
  fprintf('Bratu, lambda = %g, %d unknowns\n', lambda, n);
  fprintf('with the Jacobian:    %5d iterations, %6d function calls, %8.3f s, |F| = %.2e, info %d\n', ...
          out.iterations, out.funcCount, t, norm(F), info);
  if info ~= 1
    error('bratu:noConvergence', 'bratu: fsolve did not converge with the Jacobian (info %d)', info);
  end
  tic;
  % fsolve's own message (MATLAB's) is shown for the solve above only.
  [v, G, info2, out2] = fsolve(@(u) residual(u, L, lambda), u0, optimset('TolFun', 1e-10, 'Display', 'off'));
  t2 = toc;
  fprintf('without the Jacobian: %5d iterations, %6d function calls, %8.3f s, |F| = %.2e, info %d\n', ...
          out2.iterations, out2.funcCount, t2, norm(G), info2);
  fprintf('max u = %.6f; the two solutions differ by %.1e\n', max(u), norm(u - v, Inf));
end

function [F, J] = residual(u, L, lambda)
  if nargout < 2
    F = L * u - lambda * exp(u);
  else
    X = fwdvalue.independent(u);
    R = fwdvalue.zeros(numel(u), 1, X);  % a residual assembled into a value of zeros
    R(:) = L * X - lambda * exp(X);
    F = R.value;
    J = R.jac;
  end
end
