function out = jacmex_build (folder)
% JACMEX_BUILD  Build the four plug-ins with the host's own compiler driver.
%
%   jacmex_build builds jac_rowscale, jac_transpose, jac_matvec and
%   jac_lmatmul into the folder "plugins" beside this file; jacmex_build(F)
%   into the folder F. In GNU Octave it uses mkoctfile and puts the MEX
%   plug-ins with their help files into F/octave-mex; in MATLAB (R2017b or
%   later) it uses mex and puts them into F/matlab. It returns the folder of
%   the plug-ins, to add to the path:
%
%     addpath (jacmex_build ())
%
%   Work is done in a temporary folder, which is removed afterwards; the
%   sources are those listed in sources.txt beside this file. No CMake is
%   needed.

  root = fileparts (mfilename ("fullpath"));
  if (nargin < 1)
    folder = fullfile (root, "plugins");
  endif
  parts = readsources (fullfile (root, "sources.txt"));
  names = {"jac_rowscale", "jac_transpose", "jac_matvec", "jac_lmatmul"};
  % Products and sums stay separate roundings (no fused multiply-add); the
  % plug-ins carry no C++ exceptions or type information and export only
  % their two entry points; -O3, since the short-column loops of fixed
  % length unroll only there.
  gnuflags = "-std=c++14 -O3 -ffp-contract=off -fno-exceptions -fno-rtti -fvisibility=hidden -fvisibility-inlines-hidden";
  work = tempname ();
  mkdir (work);
  cleanup = onCleanup (@() rmdir (work, "s"));
  if (exist ("OCTAVE_VERSION", "builtin"))
    out = fullfile (folder, "octave-mex");
    buildoctave (root, out, work, parts, names, gnuflags);
  else
    out = fullfile (folder, "matlab");
    buildmatlab (root, out, parts, names, gnuflags);
  endif
  for k = 1:numel (names)
    copyfile (fullfile (root, "help", [names{k} ".m"]), out);
  endfor
  printf ("jacmex_build: the plug-ins are in %s\n", out);
endfunction

% The lines "<part> <path>" of sources.txt, as a struct of path lists.
function parts = readsources (file)
  parts = struct ("core", {{}}, "gateway", {{}}, "kernel", {{}}, "entry", {{}}, "matlab", {{}}, "octave", {{}});
  lines = strsplit (fileread (file), "\n");
  for k = 1:numel (lines)
    words = strsplit (strtrim (lines{k}), " ");
    if (numel (words) == 2 && isfield (parts, words{1}))
      parts.(words{1}){end+1} = words{2};
    endif
  endfor
endfunction

function buildoctave (root, out, work, parts, names, gnuflags)
  cxx = strtrim (mkoctfile ("-p", "CXX"));
  [status, ~] = system ([cxx " --version"]);
  if (status != 0)
    error ("jacmex:build:noCompiler", ...
           "jacmex_build: Octave's C++ compiler '%s' does not run; install it (on Debian, g++ and liboctave-dev)", cxx);
  endif
  setenv ("CXXFLAGS", [strtrim(mkoctfile ("-p", "CXXFLAGS")) " " gnuflags]);  % ours last, so that they win
  shared = [parts.core, parts.gateway, parts.kernel, parts.entry, parts.octave];
  objects = cellfun (@(s) compile (root, work, s), shared, "UniformOutput", false);
  if (! isfolder (out))
    mkdir (out);
  endif
  for k = 1:numel (names)
    entry = compile (root, work, fullfile ("host", [names{k} ".cpp"]));
    target = fullfile (out, [names{k} ".mex"]);
    printf ("link %s\n", target);
    mkoctfile ("--mex", "-o", target, entry, objects{:});
  endfor
endfunction

function object = compile (root, work, source)
  object = fullfile (work, [strrep(source, filesep (), "_") ".o"]);
  printf ("compile %s\n", source);
  mkoctfile ("-c", ["-I" root], fullfile (root, source), "-o", object);
endfunction

% MATLAB: 64-bit indices (-largeArrayDims on R2017b, -R2017b from R2018a on).
% Where mex links its own version export, ours is left out and the plug-ins
% carry the building release's values.
function buildmatlab (root, out, parts, names, gnuflags)
  compiler = mex.getCompilerConfigurations ("C++", "Selected");
  if (isempty (compiler))
    error ("jacmex:build:noCompiler", "jacmex_build: no C++ compiler is set up for mex; run 'mex -setup C++' first");
  endif
  api = "-R2017b";
  if (verLessThan ("matlab", "9.4"))
    api = "-largeArrayDims";
  endif
  shared = [parts.core, parts.gateway, parts.kernel, parts.matlab];
  ownversion = exist (fullfile (matlabroot, "extern", "version", "cpp_mexapi_version.cpp"), "file") == 2;
  if (! ownversion)
    shared = [shared, parts.entry];
  endif
  if (strncmpi (compiler.ShortName, "MSVC", 4))
    flags = {"COMPFLAGS=$COMPFLAGS /O2 /fp:precise /EHs-c- /GR-"};
  else
    flags = {["CXXFLAGS=$CXXFLAGS " gnuflags], "CXXOPTIMFLAGS=-O3"};
  endif
  if (! isfolder (out))
    mkdir (out);
  endif
  sources = cellfun (@(s) fullfile (root, s), shared, "UniformOutput", false);
  for k = 1:numel (names)
    printf ("mex %s %s\n", api, names{k});
    mex (api, "-outdir", out, "-output", names{k}, ["-I" root], flags{:}, ...
         fullfile (root, "host", [names{k} ".cpp"]), sources{:});
  endfor
endfunction
