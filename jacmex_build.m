function out = jacmex_build (folder)
% JACMEX_BUILD  Build the four plug-ins with the host's own compiler driver.
%
%   jacmex_build builds jac_rowscale, jac_transpose, jac_matvec and
%   jac_lmatmul into the folder "plugins" beside this file; jacmex_build(F)
%   into the folder F. In GNU Octave it uses mkoctfile and puts the native
%   plug-ins (.oct files, what Octave users load) into F/octave and the MEX
%   plug-ins into F/octave-mex, each with the help files; in MATLAB (R2017b
%   or later) it uses mex and puts them into F/matlab. It returns the folder
%   of the plug-ins to load, to add to the path:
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
  % The native plug-ins may throw (Octave's errors are C++ exceptions); the
  % shared code stays hidden inside each .oct file.
  nativeflags = "-std=c++14 -O3 -ffp-contract=off -fvisibility=hidden -fvisibility-inlines-hidden";
  work = tempname ();
  mkdir (work);
  cleanup = onCleanup (@() rmdir (work, "s"));
  if (exist ("OCTAVE_VERSION", "builtin"))
    checkcompiler ();
    % Octave's own flags first, ours last, so that ours win; the user's
    % CXXFLAGS are put back afterwards.
    users = getenv ("CXXFLAGS");
    restore = onCleanup (@() setenv ("CXXFLAGS", users));
    base = strtrim (mkoctfile ("-p", "CXXFLAGS"));
    built = {fullfile(folder, "octave-mex"), fullfile(folder, "octave")};
    buildoctavemex (root, built{1}, fullfile (work, "mex"), parts, names, [base " " gnuflags]);
    buildoctavenative (root, built{2}, fullfile (work, "native"), parts, names, [base " " nativeflags]);
  else
    built = {fullfile(folder, "matlab")};
    buildmatlab (root, built{1}, parts, names, gnuflags);
  endif
  for b = 1:numel (built)
    for k = 1:numel (names)
      copyfile (fullfile (root, "help", [names{k} ".m"]), built{b});
    endfor
  endfor
  out = built{end};
  printf ("jacmex_build: the plug-ins are in %s\n", out);
endfunction

% The lines "<part> <path>" of sources.txt, as a struct of path lists.
function parts = readsources (file)
  parts = struct ("core", {{}}, "gateway", {{}}, "kernel", {{}}, "entry", {{}}, "matlab", {{}}, "octave", {{}}, ...
                  "native", {{}}, "oct", {{}});
  lines = strsplit (fileread (file), "\n");
  for k = 1:numel (lines)
    words = strsplit (strtrim (lines{k}), " ");
    if (numel (words) == 2 && isfield (parts, words{1}))
      parts.(words{1}){end+1} = words{2};
    endif
  endfor
endfunction

function checkcompiler ()
  cxx = strtrim (mkoctfile ("-p", "CXX"));
  [status, ~] = system ([cxx " --version 2>&1"]);
  if (status != 0)
    error ("jacmex:build:noCompiler", ...
           "jacmex_build: Octave's C++ compiler '%s' does not run; install it (on Debian, g++ and liboctave-dev)", cxx);
  endif
endfunction

function buildoctavemex (root, out, work, parts, names, flags)
  shared = [parts.core, parts.gateway, parts.kernel, parts.entry, parts.octave];
  objects = compileall (root, work, shared, flags, {});
  makefolder (out);
  for k = 1:numel (names)
    entry = compile (root, work, fullfile ("host", [names{k} ".cpp"]), flags, {});
    target = fullfile (out, [names{k} ".mex"]);
    printf ("link %s\n", target);
    mkoctfile ("--mex", "-o", target, entry, objects{:});
  endfor
endfunction

% The .oct files: the same gateways and kernels over Octave's own arrays,
% each with its help text made from its help file.
function buildoctavenative (root, out, work, parts, names, flags)
  shared = [parts.core, parts.gateway, parts.kernel, parts.native];
  objects = compileall (root, work, shared, flags, {});
  makefolder (out);
  visible = strrep (strrep (flags, "-fvisibility=hidden", ""), "-fvisibility-inlines-hidden", "");
  for k = 1:numel (names)
    helpheader (fullfile (root, "help", [names{k} ".m"]), fullfile (work, [names{k} "_help.h"]));
    defines = {"-DJAC_NATIVE", ["-DJAC_PLUGIN=" names{k}], ["-I" work]};
    entry = compile (root, work, fullfile ("host", [names{k} ".cpp"]), flags, defines);
    oct = cellfun (@(s) compile (root, work, s, visible, defines, names{k}), parts.oct, "UniformOutput", false);
    target = fullfile (out, [names{k} ".oct"]);
    printf ("link %s\n", target);
    mkoctfile ("-o", target, oct{:}, entry, objects{:});
  endfor
endfunction

function objects = compileall (root, work, sources, flags, defines)
  makefolder (work);
  objects = cellfun (@(s) compile (root, work, s, flags, defines), sources, "UniformOutput", false);
endfunction

function object = compile (root, work, source, flags, defines, tag)
  if (nargin < 6)
    tag = "";
  endif
  object = fullfile (work, [tag strrep(source, "/", "_") ".o"]);
  printf ("compile %s\n", source);
  setenv ("CXXFLAGS", flags);
  mkoctfile ("-c", ["-I" root], defines{:}, fullfile (root, source), "-o", object);
endfunction

function makefolder (f)
  if (! isfolder (f))
    mkdir (f);
  endif
endfunction

% The help text of a help file (its first comment block after the function
% line, each line less its %) as a C string: jachelp[] in the header out.
function helpheader (helpfile, out)
  lines = strsplit (fileread (helpfile), "\n");
  text = "";
  started = false;
  for k = 1:numel (lines)
    line = regexprep (lines{k}, "\r$", "");
    if (strncmp (line, "%", 1))
      started = true;
      body = strrep (strrep (line(2:end), "\\", "\\\\"), "\"", "\\\"");
      text = [text '    "' body '\n"' "\n"];
    elseif (started)
      break;
    endif
  endfor
  fid = fopen (out, "w");
  fputs (fid, ["// Made from " helpfile "; do not edit.\nstatic const char jachelp[] =\n" text '    "";' "\n"]);
  fclose (fid);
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
  makefolder (out);
  sources = cellfun (@(s) fullfile (root, s), shared, "UniformOutput", false);
  for k = 1:numel (names)
    printf ("mex %s %s\n", api, names{k});
    mex (api, "-outdir", out, "-output", names{k}, ["-I" root], flags{:}, ...
         fullfile (root, "host", [names{k} ".cpp"]), sources{:});
  endfor
endfunction
