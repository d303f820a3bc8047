function r = exist(varargin)
% EXIST  Octave's exist, except that OCTAVE_VERSION is not there: with this
% folder first on the path, code that branches on the host takes MATLAB's
% branch. Only for a test's own call, never on the path of a whole session.
  if nargin >= 1 && strcmp(varargin{1}, 'OCTAVE_VERSION')
    r = 0;
  else
    r = builtin('exist', varargin{:});
  end
end
