function tools = standintools(release, root, msvc, fail, sources)
% STANDINTOOLS  The stand-ins jacmex_build's MATLAB path takes in place of
% MATLAB's own functions: mex (standinmex, compiling against the host
% stand-in in JAC_TEST_TESTHOST), the compiler query (an MSVC-named compiler
% where msvc), the version test for MATLAB release (e.g. '9.4') and the
% MATLAB root. fail names a plug-in whose compile is made to fail; sources,
% the sources.txt that mex must be given the files of.
  config = struct('release', release, 'msvc', msvc, 'fail', fail, ...
                  'testhost', getenv('JAC_TEST_TESTHOST'), 'sources', sources, 'root', root);
  compiler = struct('ShortName', 'g++', 'Name', 'g++');
  if msvc
    compiler = struct('ShortName', 'MSVCPP170', 'Name', 'Microsoft Visual C++ 2022');
  end
  tools = struct('mex', @(varargin) standinmex(config, varargin{:}), 'compiler', @() compiler, ...
                 'verlessthan', @(v) versionbelow(release, v), 'matlabroot', @() root);
end
