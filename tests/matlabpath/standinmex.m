function standinmex(config, varargin)
% STANDINMEX  A stand-in for MATLAB's mex, for jacmex_build's MATLAB path.
%
%   standinmex(config, args...) checks the arguments jacmex_build gives mex
%   and, for a GNU-named compiler, compiles them with gcc against the host
%   stand-in's libraries (config.testhost) into <outdir>/<name>.mexa64; for
%   an MSVC-named one it writes a placeholder <name>.mexw64. config.release
%   is the MATLAB version the call stands for, config.msvc whether the
%   compiler is MSVC-named, config.root the MATLAB root (whose version
%   export, where it has one, mex links in), config.sources the sources.txt
%   to check against (and the flags.txt beside it: each optimisation flag
%   given once, in mex's optimisation flags, and an MSVC-named compiler
%   given the Windows flags), config.fail a plug-in whose compile is made
%   to fail.
  for k = 1:numel(varargin)
    a = varargin{k};
    assert(ischar(a) && size(a, 1) == 1, 'standinmex: argument %d is not one character row', k);
  end
  args = varargin;
  api = args{1};
  if versionbelow(config.release, '9.4')
    assert(strcmp(api, '-largeArrayDims'), 'standinmex: API flag %s below 9.4', api);
  else
    assert(strcmp(api, '-R2017b'), 'standinmex: API flag %s from 9.4', api);
  end
  assert(~any(strcmp(args, '-R2018a')), 'standinmex: -R2018a selects interleaved complex');
  outdir = valueafter(args, '-outdir');
  name = valueafter(args, '-output');
  includes = args(strncmp(args, '-I', 2));
  assert(numel(includes) == 1, 'standinmex: %d include options', numel(includes));
  include = includes{1}(3:end);
  assert(exist(fullfile(include, 'hostapi', 'mexapi.h'), 'file') == 2, 'standinmex: -I%s holds no hostapi/mexapi.h', include);
  % Each optimisation flag of the list given once, in mex's optimisation
  % flags, whose defaults come after its compile flags.
  list = fullfile(fileparts(config.sources), 'flags.txt');
  family = 'gnu';
  optimvar = 'CXXOPTIMFLAGS=$CXXOPTIMFLAGS ';
  if config.msvc
    family = 'msvc';
    optimvar = 'OPTIMFLAGS=$OPTIMFLAGS ';
  end
  words = strsplit(strjoin(args, ' '), ' ');
  optim = args(strncmp(args, optimvar, numel(optimvar)));
  assert(numel(optim) == 1, 'standinmex: %s given %d times', strtrim(optimvar), numel(optim));
  for flag = listed(list, {[family '-optimize']})
    assert(sum(strcmp(words, flag{1})) == 1, 'standinmex: the optimisation flag %s given %d times', ...
           flag{1}, sum(strcmp(words, flag{1})));
    assert(any(strcmp(strsplit(optim{1}, ' '), flag{1})), 'standinmex: %s is not in %s', flag{1}, optim{1});
  end
  if config.msvc
    flags = args(strncmp(args, 'COMPFLAGS=', 10));
    assert(numel(flags) == 1 && strncmp(flags{1}, 'COMPFLAGS=$COMPFLAGS ', 21), 'standinmex: COMPFLAGS');
    assert(~any(strncmp(args, 'CXXFLAGS=', 9)), 'standinmex: CXXFLAGS for MSVC');
    for flag = listed(list, {'windows'})  % windows.h without its min and max macros
      assert(any(strcmp(strsplit(flags{1}, ' '), flag{1})), 'standinmex: COMPFLAGS lack %s', flag{1});
    end
    cxxflags = '';
  else
    flags = args(strncmp(args, 'CXXFLAGS=', 9));
    assert(numel(flags) == 1 && strncmp(flags{1}, 'CXXFLAGS=$CXXFLAGS ', 19), 'standinmex: CXXFLAGS');
    assert(~any(strncmp(args, 'COMPFLAGS=', 10)), 'standinmex: COMPFLAGS for a GNU compiler');
    cxxflags = flags{1}(20:end);
    cxxflags = [cxxflags ' ' optim{1}(30:end)];
  end
  % The sources: the entry file, then the core, gateway, kernel and matlab
  % lines of sources.txt, and the version export only where the root lacks
  % MATLAB's own.
  given = args(~cellfun(@isempty, regexp(args, '\.cpp$', 'once')));
  want = [{['host/' name '.cpp']}, listed(config.sources, {'core', 'gateway', 'kernel', 'matlab'})];
  own = fullfile(config.root, 'extern', 'version', 'cpp_mexapi_version.cpp');
  ownversion = exist(own, 'file') == 2;
  if ~ownversion
    want = [want, listed(config.sources, {'entry'})];
  end
  want = cellfun(@(s) fullfile(include, s), want, 'UniformOutput', false);
  assert(strcmp(given{1}, want{1}) && isequal(sort(given(2:end)), sort(want(2:end))), ...
         'standinmex: sources %s, want %s', strjoin(given, ' '), strjoin(want, ' '));
  for k = 1:numel(given)
    assert(exist(given{k}, 'file') == 2, 'standinmex: no source %s', given{k});
  end
  if config.msvc
    fid = fopen(fullfile(outdir, [name '.mexw64']), 'w');
    fprintf(fid, 'stand-in\n');
    fclose(fid);
    return;
  end
  if ownversion
    given{end+1} = ['''' own ''''];  % what mex links in itself (quoted for the shell)
  end
  if isfield(config, 'fail') && strcmp(config.fail, name)
    cxxflags = [cxxflags ' -include standin-missing-header.h'];
  end
  % The C driver, as our CMake build links: no C++ runtime may be needed.
  command = sprintf(['gcc -shared -fPIC %s -I''%s'' %s -o ''%s'' -L''%s'' -Wl,--as-needed -Wl,-z,defs ' ...
                     '-Wl,-rpath,''%s'' -lmex -lmx 2>&1'], cxxflags, include, strjoin(given, ' '), ...
                    fullfile(outdir, [name '.mexa64']), config.testhost, config.testhost);
  [status, output] = system(command);
  if status ~= 0
    error('standinmex:failed', 'mex: compile of %s failed:\n%s', name, output);
  end
end

function v = valueafter(args, option)
  k = find(strcmp(args, option));
  assert(numel(k) == 1 && k < numel(args), 'standinmex: %s given %d times', option, numel(k));
  v = args{k + 1};
end

% The values of the given parts of a list (sources.txt, flags.txt).
function paths = listed(file, parts)
  paths = {};
  lines = regexp(fileread(file), '\n', 'split');
  for k = 1:numel(lines)
    words = regexp(lines{k}, '^([a-z-]+) (\S+)', 'tokens', 'once');
    if numel(words) == 2 && any(strcmp(words{1}, parts))
      paths{end+1} = words{2};
    end
  end
end
