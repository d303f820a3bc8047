function e = mexext()
% MEXEXT  The stand-in for MATLAB's mexext on Apple silicon, a platform for
% which the release ships no plug-in.
  e = 'mexmaca64';
end
