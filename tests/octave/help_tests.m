% The help of each plug-in: its example runs and gives what it says, and the
% help file, called where its compiled plug-in is missing, says so.

%!function runexample (name)
%!  % Evaluates the lines under "Example" in the help text; a line ending in
%!  % "% gives VALUE" must give VALUE.
%!  lines = strsplit (get_help_text (name), "\n", "collapsedelimiters", false);
%!  at = find (strncmp (strtrim (lines), "Example", 7), 1);
%!  assert (! isempty (at), [name " has no example"]);
%!  for k = at + 1:numel (lines)
%!    code = strtrim (lines{k});
%!    if (isempty (code))
%!      break;
%!    endif
%!    parts = strsplit (code, "% gives ");
%!    if (numel (parts) == 2)
%!      eval (["got__ = " strtrim(parts{1}) ";"]);
%!      assert (isequal (got__, eval (parts{2})), [name ": " code]);
%!    else
%!      eval (code);
%!    endif
%!  endfor
%!endfunction

%!function assertmentions (message, present, absent)
%!  % message holds every text of present and none of absent.
%!  for part = present
%!    assert (! isempty (strfind (message, part{1})), [part{1} " not in: " message]);
%!  endfor
%!  for part = absent
%!    assert (isempty (strfind (message, part{1})), [part{1} " in: " message]);
%!  endfor
%!endfunction

%!test
%! for name = pluginnames ()
%!   runexample (name{1});
%! endfor

%!test
%! % A help file found without its plug-in names it, the files Octave would
%! % load in its place, the folder it looked in, and how to build it: with
%! % jacmex_build, or in a package install by installing the package again
%! % (MATLAB's branch, which names its platform's file, runs only there).
%! dir = tempname ();
%! mkdir (dir);
%! unwind_protect
%!   for name = pluginnames ()
%!     copyfile (which ([name{1} ".m"]), dir);
%!   endfor
%!   addpath (dir, "-begin");
%!   for name = pluginnames ()
%!     f = str2func (name{1});
%!     try
%!       f (sparse (1), 1);
%!       error ("the help file of %s did not refuse", name{1});
%!     catch err
%!       assert (err.identifier, ["jacmex:" name{1} ":notBuilt"]);
%!       assert (strncmp (err.message, [name{1} ": the compiled plug-in is missing"], numel (name{1}) + 33));
%!       % MATLAB's files and route are not Octave's
%!       assertmentions (err.message, {["neither " name{1} ".oct nor " name{1} ".mex"], ...
%!                                     fullfile(canonicalize_file_name (dir), [name{1} ".m"]), ...
%!                                     "addpath(jacmex_build())", "pkg install jacmex-<version>.tar.gz"}, ...
%!                       {".mexa64", ".mexw64", "mex -setup"});
%!     end_try_catch
%!   endfor
%! unwind_protect_cleanup
%!   rmpath (dir);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (dir, "s");
%! end_unwind_protect

%!test
%! % MATLAB's branch of the same message, in Octave with stand-ins that make
%! % the help file take it (tests/matlabpath/asmatlab: no OCTAVE_VERSION,
%! % mexext of Apple silicon): beside the release's Linux and Windows files
%! % and alone, it names its platform's file, the folder, the files there
%! % and MATLAB's route, and neither Octave's files nor its package.
%! asmatlab = fullfile (fileparts (which ("pluginnames")), "..", "matlabpath", "asmatlab");
%! dir = tempname ();
%! mkdir (dir);
%! unwind_protect
%!   for name = pluginnames ()
%!     copyfile (which ([name{1} ".m"]), dir);
%!   endfor
%!   warning ("off", "Octave:shadowed-function", "local");
%!   addpath (dir, "-begin");
%!   for shipped = {{".mexa64", ".mexw64"}, {}}
%!     for name = pluginnames ()
%!       for s = 1:numel (shipped{1})
%!         fclose (fopen (fullfile (dir, [name{1} shipped{1}{s}]), "w"));
%!       endfor
%!       present = "none";
%!       if (! isempty (shipped{1}))
%!         present = strjoin (strcat (name{1}, shipped{1}), ", ");
%!       endif
%!       f = str2func (name{1});
%!       addpath (asmatlab, "-begin");
%!       try
%!         f (sparse (1), 1);
%!         err = struct ("identifier", "", "message", "the help file did not refuse");
%!       catch err
%!       end_try_catch
%!       rmpath (asmatlab);
%!       assert (err.identifier, ["jacmex:" name{1} ":notBuilt"], err.message);
%!       % Octave's files and route are not MATLAB's
%!       assertmentions (err.message, {[name{1} ": the compiled plug-in for this platform, " name{1} ".mexmaca64, is not beside"], ...
%!                                     fullfile(canonicalize_file_name (dir), [name{1} ".m"]), ...
%!                                     ["(the plug-ins there: " present ")"], "mex -setup C++", "addpath(jacmex_build())"}, ...
%!                       {".oct", "pkg install"});
%!       for s = 1:numel (shipped{1})
%!         unlink (fullfile (dir, [name{1} shipped{1}{s}]));
%!       endfor
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   rmpath (dir);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (dir, "s");
%! end_unwind_protect

%!test
%! % The test blocks of the help files pass where the plug-ins are built.
%! for name = pluginnames ()
%!   [n, nmax] = test (which ([name{1} ".m"]), "quiet");
%!   assert (n, nmax, [name{1} ": a test of the help file failed"]);
%!   assert (nmax > 0);
%! endfor

