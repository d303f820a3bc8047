function out = jacmex_build(folder, tools)
% JACMEX_BUILD  Build the plug-ins with the host's own compiler driver.
%
%   jacmex_build builds the plug-ins listed in plugins.txt beside this file
%   (jac_rowscale, jac_transpose, jac_matvec, jac_lmatmul) into the folder
%   'plugins' beside this file; jacmex_build(F) into the folder F, a
%   character row or a string scalar (relative to the current folder, a
%   leading ~ read as the home folder where the host does; '' is no folder).
%   In MATLAB (R2017b or later) it uses mex and puts the plug-ins into
%   F/matlab; in GNU Octave it uses mkoctfile and puts the native plug-ins
%   (.oct files, what Octave users load) into F/octave and the MEX plug-ins
%   into F/octave-mex, each with the help files, jacmex_threads and the
%   forward-mode value type fwdvalue. It returns the folder of the plug-ins
%   to load, to add to the path:
%
%     addpath(jacmex_build())
%
%   Where the plug-ins' help files are beside this file (the MATLAB
%   release), jacmex_build with no folder builds into this folder itself,
%   replacing this platform's plug-ins there (in Octave, the native ones;
%   the MEX ones go to plugins/octave-mex): the folder is on the path, and
%   the current folder when you build, so it must hold the plug-ins that
%   answer.
%
%   The sources are those listed in sources.txt beside this file, compiled
%   with the flags listed in flags.txt; no CMake is needed. The work is done
%   in a temporary folder, which is removed afterwards; only finished
%   plug-ins are moved into F, and a plug-in already there is replaced only
%   once all are built. Errors: jacmex:build:noCompiler (no C++
%   compiler is set up), jacmex:build:cannotWrite (F cannot be written),
%   jacmex:build:compileFailed (naming the file and the compiler's last
%   lines); the plug-ins already in F then stay as they were. A folder
%   argument of another kind is refused with jacmex:build:badFolder.

  root = fileparts(mfilename('fullpath'));
  if nargin < 1
    folder = '';
  end
  folder = foldername(folder);
  inoctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if nargin < 2
    tools = struct();
  end
  usemex = ~inoctave || isfield(tools, 'mex');
  parts = readlist(fullfile(root, 'sources.txt'));
  flags = readlist(fullfile(root, 'flags.txt'));
  names = getfield(readlist(fullfile(root, 'plugins.txt')), 'plugin');
  % The release: this folder holds the plug-ins that answer, so it is where
  % they are built.
  inplace = isempty(folder) && all(cellfun(@(n) exist(fullfile(root, [n '.m']), 'file') == 2, names));
  if isempty(folder)
    folder = fullfile(root, 'plugins');
  elseif ~isabsolute(folder)
    folder = fullfile(pwd, folder);
  end

  % Everything is compiled and linked in the work folder, under names of our
  % own with no spaces, from a copy of the sources: neither the compiler
  % drivers nor their shells ever see a path of the user's.
  work = tempname();
  if isfield(tools, 'work')
    work = tools.work;
  end
  makefolder(work, 'jacmex:build:cannotWrite');
  here = pwd;
  cleanup = onCleanup(@() leave(here, work, isfield(tools, 'work')));
  for d = {'hostapi', 'core', 'host', 'kernels'}
    copytree(fullfile(root, d{1}), fullfile(work, 'src', d{1}), '\.(cpp|h)$');
  end
  cd(work);
  if ~usemex
    checkoctavecompiler();
    built = {fullfile(folder, 'octave-mex'), fullfile(folder, 'octave')};
    if inplace
      built{2} = root;
    end
    checkwritable(built);
    files = [buildoctavemex(parts, flags, names), buildoctavenative(root, parts, flags, names)];
    targets = [repmat(built(1), 1, numel(names)), repmat(built(2), 1, numel(names))];
  else
    tools = matlabtools(tools);
    built = {fullfile(folder, 'matlab')};
    if inplace
      built = {root};
    end
    checkwritable(built);
    files = buildmatlab(parts, flags, names, tools);
    targets = repmat(built, 1, numel(files));
  end
  install(files, targets, names);
  for b = 1:numel(built)
    for k = 1:numel(names)
      helpfile = fullfile(built{b}, [names{k} '.m']);
      copybytes(fullfile(root, 'help', [names{k} '.m']), helpfile);
    end
    for tool = {'jacmex_threads.m', 'jacmex_notbuilt.m'}
      copybytes(fullfile(root, 'help', tool{1}), fullfile(built{b}, tool{1}));
    end
    copytree(fullfile(root, 'autodiff'), built{b}, '\.m$');
  end
  out = built{end};
  fprintf('jacmex_build: the plug-ins are in %s\n', out);
end

% Back to the folder the build started in, and the work folder removed
% (unless the caller named it, to look at it).
function leave(here, work, keep)
  cd(here);
  if ~keep && isfolder(work)
    rmdir(work, 's');
  end
end

% The folder argument as a character row ('' for none), a leading ~ read as
% the home folder where the host reads it so (not on Windows).
function folder = foldername(folder)
  if isstring(folder) && isscalar(folder)
    folder = char(folder);
  end
  if isempty(folder) && (ischar(folder) || isnumeric(folder))
    folder = '';
    return;
  end
  if ~ischar(folder) || size(folder, 1) ~= 1
    error('jacmex:build:badFolder', ...
          'jacmex_build: the folder must be a character row or a string scalar; got a %s %s', ...
          strjoin(arrayfun(@(d) sprintf('%d', d), size(folder), 'UniformOutput', false), '-by-'), class(folder));
  end
  if ~ispc() && (strcmp(folder, '~') || strncmp(folder, '~/', 2)) && ~isempty(getenv('HOME'))
    folder = [getenv('HOME') folder(2:end)];
  end
end

% An absolute path: from the root of the file system, or on Windows of a
% drive or a network share.
function yes = isabsolute(f)
  if ispc()
    yes = any(f(1) == '/\') || (numel(f) > 1 && f(2) == ':');
  else
    yes = f(1) == '/';
  end
end

% The lines '<part> <value>' of a list (sources.txt, flags.txt) as a struct of
% value lists, a '-' in a part's name read as '_'; other lines are comments.
function parts = readlist(file)
  parts = struct();
  lines = regexp(fileread(file), '\r?\n', 'split');
  for k = 1:numel(lines)
    words = regexp(lines{k}, '^([a-z-]+) (\S+)\s*$', 'tokens', 'once');
    if numel(words) == 2
      part = strrep(words{1}, '-', '_');
      if ~isfield(parts, part)
        parts.(part) = {};
      end
      parts.(part){end+1} = words{2};
    end
  end
end

% The flags of the list's sections, as one string for a compiler driver.
function text = flagsof(flags, sections)
  text = '';
  for s = 1:numel(sections)
    if isfield(flags, sections{s})
      text = strtrim([text ' ' strjoin(flags.(sections{s}), ' ')]);
    end
  end
end

function makefolder(f, id)
  if ~isfolder(f)
    [ok, message] = mkdir(f);
    if ~ok
      error(id, 'jacmex_build: cannot make the folder %s: %s', f, message);
    end
  end
end

% Each output folder made and writable before anything is compiled.
function checkwritable(folders)
  for b = 1:numel(folders)
    makefolder(folders{b}, 'jacmex:build:cannotWrite');
    probe = fullfile(folders{b}, ['.jacmex_build_' uniquename() '.tmp']);
    fid = fopen(probe, 'w');
    if fid < 0
      error('jacmex:build:cannotWrite', 'jacmex_build: cannot write to the folder %s', folders{b});
    end
    fclose(fid);
    removefiles({probe});
  end
end

% A word that tells this build's temporary names from another's.
function word = uniquename()
  [~, word] = fileparts(tempname());
end

% A file's bytes copied, without a shell (a path is never a command).
function copybytes(from, to)
  fid = fopen(from, 'r');
  if fid < 0
    error('jacmex:build:cannotWrite', 'jacmex_build: cannot read %s', from);
  end
  data = fread(fid, Inf, '*uint8');
  fclose(fid);
  fid = fopen(to, 'w');
  if fid < 0
    error('jacmex:build:cannotWrite', 'jacmex_build: cannot write %s', to);
  end
  count = fwrite(fid, data, 'uint8');
  status = fclose(fid);
  if count ~= numel(data) || status ~= 0
    error('jacmex:build:cannotWrite', 'jacmex_build: cannot write %s', to);
  end
end

% The files under a folder whose names match a pattern, copied with its
% layout.
function copytree(from, to, pattern)
  makefolder(to, 'jacmex:build:cannotWrite');
  entries = dir(from);
  for k = 1:numel(entries)
    name = entries(k).name;
    if entries(k).isdir
      if ~strcmp(name, '.') && ~strcmp(name, '..')
        copytree(fullfile(from, name), fullfile(to, name), pattern);
      end
    elseif ~isempty(regexp(name, pattern, 'once'))
      copybytes(fullfile(from, name), fullfile(to, name));
    end
  end
end

% The finished plug-ins moved into their folders: each first copied in under
% a temporary name, then, once every copy is there and the functions are
% cleared, renamed over its final name. A loaded plug-in is a mapped file
% (which Windows locks), so it is never written over, only replaced.
function install(files, targets, names)
  temporary = cell(size(files));
  final = cell(size(files));
  for k = 1:numel(files)
    [~, name, ext] = fileparts(files{k});
    final{k} = fullfile(targets{k}, [name ext]);
    temporary{k} = fullfile(targets{k}, ['.' name ext '.' uniquename() '.tmp']);
    try
      copybytes(files{k}, temporary{k});
    catch err
      removefiles(temporary(1:k));
      rethrow(err);
    end
  end
  clear(names{:});
  for k = 1:numel(files)
    fprintf('install %s\n', final{k});
    [ok, message] = renamefile(temporary{k}, final{k});
    if ~ok
      removefiles(temporary(k:end));
      error('jacmex:build:cannotWrite', 'jacmex_build: cannot replace %s: %s', final{k}, message);
    end
  end
end

% Files removed by name: Octave's delete reads its argument as a pattern,
% in which a backslash (a character of a folder's name outside Windows)
% escapes, so Octave unlinks the name itself.
function removefiles(files)
  for k = 1:numel(files)
    if exist(files{k}, 'file')
      if exist('OCTAVE_VERSION', 'builtin')
        unlink(files{k});
      else
        delete(files{k});
      end
    end
  end
end

% A rename within one folder: Octave's own (no shell), MATLAB's movefile.
function [ok, message] = renamefile(from, to)
  if exist('OCTAVE_VERSION', 'builtin')
    [status, message] = rename(from, to);
    ok = status == 0;
  else
    [ok, message] = movefile(from, to, 'f');
  end
end

% The last lines of a compiler's output, for the message of a failure.
function text = lastlines(output, count)
  lines = regexp(strtrim(output), '\r?\n', 'split');
  text = strjoin(lines(max(1, end - count + 1):end), sprintf('\n'));
end

function failed(source, output)
  error('jacmex:build:compileFailed', 'jacmex_build: building %s failed; the compiler''s last lines:\n%s', ...
        source, lastlines(output, 12));
end

% Octave: mkoctfile run through the shell with its output kept, so that a
% failure can name what the compiler said. Every argument is one of our own
% names or flags (no spaces, no shell characters).
function runmkoctfile(source, flags, varargin)
  setenv('CXXFLAGS', flags);
  command = ['"' fullfile(feval('__octave_config_info__', 'bindir'), 'mkoctfile') '"'];
  for k = 1:numel(varargin)
    command = [command ' "' varargin{k} '"'];
  end
  [status, output] = system([command ' 2>&1']);
  if status ~= 0
    failed(source, output);
  end
end

function checkoctavecompiler()  % lint: octave
  cxx = strtrim(mkoctfile('-p', 'CXX'));
  [status, ~] = system([cxx ' --version 2>&1']);
  if status ~= 0
    error('jacmex:build:noCompiler', ...
          'jacmex_build: Octave''s C++ compiler ''%s'' does not run; install it (on Debian, g++ and liboctave-dev)', cxx);
  end
end

% Octave's own flags first, ours last, so that ours win; the user's CXXFLAGS
% are put back afterwards.
function text = octaveflags(flags, sections)  % lint: octave
  text = [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' ' flagsof(flags, [sections, windowssection(ispc())])];
end

% The section of the flags every compile for Windows takes, where it is one.
function sections = windowssection(forwindows)
  sections = {};
  if forwindows
    sections = {'windows'};
  end
end

% The linker's version script of the exports of one kind ('mex', 'oct'), where
% the linker takes one (ELF): the option that applies it, or none.
function option = exportsoption(flags, kind, work)
  option = {};
  if isunix() && ~ismac()
    file = fullfile(work, [kind 'exports.map']);
    fid = fopen(file, 'w');
    fprintf(fid, '{ global: %s; local: *; };\n', strjoin(flags.([kind '_exports']), '; '));
    fclose(fid);
    option = {['-Wl,--version-script=' kind 'exports.map']};
  end
end

% Compiles a source (a path under src/) into <work>/<source>.o, with a tag
% before the name where one source is compiled once for each plug-in.
function object = compile(work, source, flags, defines, tag)
  if nargin < 5
    tag = '';
  end
  object = [work '/' tag strrep(source, '/', '_') '.o'];
  fprintf('compile %s\n', source);
  runmkoctfile(source, flags, '-c', '-Isrc', defines{:}, ['src/' source], '-o', object);
end

function objects = compileall(work, sources, flags, defines)
  makefolder(work, 'jacmex:build:cannotWrite');
  objects = cellfun(@(s) compile(work, s, flags, defines), sources, 'UniformOutput', false);
end

function files = buildoctavemex(parts, flags, names)
  users = getenv('CXXFLAGS');
  restore = onCleanup(@() setenv('CXXFLAGS', users));
  mexflags = octaveflags(flags, {'gnu', 'gnu_optimize', 'gnu_plugin', 'gnu_hidden'});
  shared = [parts.core, parts.gateway, parts.kernel, parts.entry, parts.octave];
  objects = compileall('mex', shared, mexflags, {});
  exports = exportsoption(flags, 'mex', pwd);
  files = cell(1, numel(names));
  for k = 1:numel(names)
    entry = compile('mex', fullfile('host', [names{k} '.cpp']), mexflags, {});
    files{k} = fullfile(pwd, 'mex', [names{k} '.mex']);
    fprintf('link %s.mex\n', names{k});
    runmkoctfile([names{k} '.mex'], mexflags, '--mex', exports{:}, '-o', ['mex/' names{k} '.mex'], entry, objects{:});
  end
end

% The .oct files: the same gateways and kernels over Octave's own arrays,
% each with its help text made from its help file.
function files = buildoctavenative(root, parts, flags, names)
  users = getenv('CXXFLAGS');
  restore = onCleanup(@() setenv('CXXFLAGS', users));
  nativeflags = octaveflags(flags, {'gnu', 'gnu_optimize', 'gnu_native', 'gnu_hidden'});
  entryflags = octaveflags(flags, {'gnu', 'gnu_optimize', 'gnu_native'});
  shared = [parts.core, parts.gateway, parts.kernel, parts.native];
  objects = compileall('native', shared, nativeflags, {});
  exports = exportsoption(flags, 'oct', pwd);
  files = cell(1, numel(names));
  for k = 1:numel(names)
    helpheader(fullfile(root, 'help', [names{k} '.m']), fullfile('native', [names{k} '_help.h']));
    defines = {'-DJAC_NATIVE', ['-DJAC_PLUGIN=' names{k}], '-Inative'};
    entry = compile('native', fullfile('host', [names{k} '.cpp']), nativeflags, defines);
    oct = cellfun(@(s) compile('native', s, entryflags, defines, names{k}), parts.oct, 'UniformOutput', false);
    files{k} = fullfile(pwd, 'native', [names{k} '.oct']);
    fprintf('link %s.oct\n', names{k});
    runmkoctfile([names{k} '.oct'], entryflags, exports{:}, '-o', ['native/' names{k} '.oct'], oct{:}, entry, objects{:});
  end
end

% The help text of a help file (its first comment block after the function
% line, each line less its %) as a C string: jachelp[] in the header out,
% byte for byte as cmake/helpheader.cmake writes it.
function helpheader(helpfile, out)
  lines = regexp(fileread(helpfile), '\n', 'split');
  text = '';
  started = false;
  for k = 1:numel(lines)
    line = strrep(lines{k}, char(13), '');
    if strncmp(line, '%', 1)
      started = true;
      body = strrep(strrep(line(2:end), '\', '\\'), '"', '\"');
      text = [text '    "' body '\n"' char(10)];
    elseif started
      break;
    end
  end
  fid = fopen(out, 'w');
  fwrite(fid, ['// Made from ' helpfile '; do not edit.' char(10) 'static const char jachelp[] =' char(10) ...
               text '    "";' char(10)], 'uint8');
  fclose(fid);
end

% MATLAB's own functions, or the stand-ins a caller gives in their place
% (fields mex, compiler, verlessthan and matlabroot, function handles).
function tools = matlabtools(tools)
  if ~isfield(tools, 'mex')
    tools.mex = @mex;
  end
  if ~isfield(tools, 'compiler')
    tools.compiler = @() mex.getCompilerConfigurations('C++', 'Selected');
  end
  if ~isfield(tools, 'verlessthan')
    tools.verlessthan = @(v) verLessThan('matlab', v);
  end
  if ~isfield(tools, 'matlabroot')
    tools.matlabroot = @matlabroot;
  end
end

% MATLAB: 64-bit indices (-largeArrayDims on R2017b, -R2017b from R2018a on;
% never -R2018a, which selects interleaved complex). Where mex links its own
% version export, ours is left out and the plug-ins carry the building
% release's values. mex brings its own list of exports.
function files = buildmatlab(parts, flags, names, tools)
  compiler = tools.compiler();
  if isempty(compiler)
    error('jacmex:build:noCompiler', 'jacmex_build: no C++ compiler is set up for mex; run ''mex -setup C++'' first');
  end
  api = '-R2017b';
  if tools.verlessthan('9.4')
    api = '-largeArrayDims';
  end
  shared = [parts.core, parts.gateway, parts.kernel, parts.matlab];
  if exist(fullfile(tools.matlabroot(), 'extern', 'version', 'cpp_mexapi_version.cpp'), 'file') ~= 2
    shared = [shared, parts.entry];
  end
  % mex's optimisation flags come after its CXXFLAGS, so ours are added to
  % both, last.
  if strncmpi(compiler.ShortName, 'MSVC', 4)
    options = {['COMPFLAGS=$COMPFLAGS ' flagsof(flags, {'msvc', 'msvc_plugin', 'windows'})], ...
               ['OPTIMFLAGS=$OPTIMFLAGS ' flagsof(flags, {'msvc_optimize'})]};
  else
    options = {['CXXFLAGS=$CXXFLAGS ' flagsof(flags, [{'gnu', 'gnu_plugin', 'gnu_hidden'}, windowssection(ispc())])], ...
               ['CXXOPTIMFLAGS=$CXXOPTIMFLAGS ' flagsof(flags, {'gnu_optimize'})]};
  end
  sources = cellfun(@(s) ['src/' s], shared, 'UniformOutput', false);
  makefolder('matlab', 'jacmex:build:cannotWrite');
  files = {};
  for k = 1:numel(names)
    fprintf('mex %s %s\n', api, names{k});
    try
      tools.mex(api, '-outdir', 'matlab', '-output', names{k}, '-Isrc', options{:}, ...
                ['src/host/' names{k} '.cpp'], sources{:});
    catch err
      failed(names{k}, err.message);
    end
    made = dir(fullfile('matlab', [names{k} '.mex*']));
    count = numel(files);
    for m = 1:numel(made)
      if numel(strfind(made(m).name, '.')) == 1
        files{end+1} = fullfile(pwd, 'matlab', made(m).name);
      end
    end
    if numel(files) == count
      failed(names{k}, 'mex made no plug-in file');
    end
  end
end
