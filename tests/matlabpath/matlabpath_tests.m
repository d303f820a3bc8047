% jacmex_build's MATLAB path in Octave, with stand-ins for mex (standinmex),
% the compiler query, the version test and the MATLAB root. The environment
% names the folders (matlabpathtest.sh sets them): JAC_TEST_SOURCE, a copy of
% the sources whose path has a space; JAC_TEST_WORK, a scratch folder whose
% path has one; JAC_TEST_TESTHOST, the host stand-in's libraries.

%!function tools = standins (release, root, msvc, fail)
%!  tools = standintools (release, root, msvc, fail, fullfile (getenv ('JAC_TEST_SOURCE'), 'sources.txt'));
%!endfunction

%!function sums = checksums (folder)
%!  files = dir (fullfile (folder, 'jac_*'));
%!  sums = cellfun (@(f) hash ('md5', fileread (fullfile (folder, f))), {files.name}, 'UniformOutput', false);
%!endfunction

%!function names = tempfiles ()
%!  % What the temporary folder holds (matlabpathtest.sh gives this Octave a
%!  % TMPDIR of its own, where jacmex_build makes its work folder).
%!  found = dir (getenv ('TMPDIR'));
%!  names = sort ({found.name});
%!endfunction

%!function suffix = suffixof (msvc)
%!  suffix = '.mexa64';
%!  if (msvc)
%!    suffix = '.mexw64';
%!  endif
%!endfunction

%!shared work, plain, withversion, names
%! work = getenv ('JAC_TEST_WORK');
%! addpath (getenv ('JAC_TEST_SOURCE'));
%! plain = fullfile (work, 'root without');
%! withversion = fullfile (work, 'root with version');
%! mkdir (plain);
%! mkdir (fullfile (withversion, 'extern', 'version'));
%! % The version export of a root that has its own, which mex links in.
%! fid = fopen (fullfile (withversion, 'extern', 'version', 'cpp_mexapi_version.cpp'), 'w');
%! fprintf (fid, ['#include <stdint.h>\n' ...
%!                'extern "C" __attribute__((visibility("default"))) void ' ...
%!                'mexfilerequiredapiversion(uint32_t *r, uint32_t *i) { *r = 0x2018b; *i = 0x07300000; }\n']);
%! fclose (fid);
%! names = pluginnames ();

%!test
%! % release, MATLAB root, MSVC-named compiler, output folder (the .mexa64
%! % ones are tested further by matlabpathtest.sh)
%! cases = {'9.3',  plain,       false, 'out put/R2017b'
%!          '9.4',  withversion, false, 'out put/R2018a'
%!          '23.2', plain,       false, 'out put/R2023b'
%!          '9.14', withversion, true,  'out put/msvc'};
%! for c = 1:rows (cases)
%!   folder = fullfile (work, cases{c, 4});
%!   before = tempfiles ();
%!   out = jacmex_build (folder, standins (cases{c, 1:3}, ''));
%!   assert (tempfiles (), before);  % the work folder is gone
%!   assert (out, fullfile (folder, 'matlab'));
%!   suffix = suffixof (cases{c, 3});
%!   for k = 1:numel (names)
%!     assert (exist (fullfile (out, [names{k} suffix]), 'file'), 2);
%!     assert (fileread (fullfile (out, [names{k} '.m'])), ...
%!             fileread (fullfile (getenv ('JAC_TEST_SOURCE'), 'help', [names{k} '.m'])));
%!   endfor
%!   assert (fileread (fullfile (out, 'jacmex_notbuilt.m')), ...  % which the help files call
%!           fileread (fullfile (getenv ('JAC_TEST_SOURCE'), 'help', 'jacmex_notbuilt.m')));
%!   valuetype = dir (fullfile (getenv ('JAC_TEST_SOURCE'), 'autodiff', '*.m'));
%!   assert (! isempty (valuetype));
%!   for k = 1:numel (valuetype)  % the value type beside the plug-ins
%!     assert (fileread (fullfile (out, valuetype(k).name)), ...
%!             fileread (fullfile (valuetype(k).folder, valuetype(k).name)));
%!   endfor
%!   assert (isempty (dir (fullfile (out, '.*.tmp'))));
%! endfor

%!test
%! % No compiler set up for mex.
%! tools = standins ('9.4', plain, false, '');
%! tools.compiler = @() [];
%! try
%!   jacmex_build (fullfile (work, 'none'), tools);
%!   error ('no error');
%! catch err
%!   assert (err.identifier, 'jacmex:build:noCompiler');
%! end_try_catch

%!test
%! % A compile that fails names the plug-in and the compiler's last lines, and
%! % the plug-ins already in the folder stay as they were.
%! out = jacmex_build (fullfile (work, 'out put/failed'), standins ('9.4', withversion, false, ''));
%! for k = 1:numel (names)  % markers that no build makes
%!   fid = fopen (fullfile (out, [names{k} '.mexa64']), 'w');
%!   fprintf (fid, 'the old %s\n', names{k});
%!   fclose (fid);
%! endfor
%! before = checksums (out);
%! assert (numel (before), 2 * numel (names));  % each plug-in and its help
%! temporary = tempfiles ();
%! try
%!   jacmex_build (fileparts (out), standins ('9.4', withversion, false, 'jac_matvec'));
%!   error ('no error');
%! catch err
%!   assert (err.identifier, 'jacmex:build:compileFailed');
%!   assert (! isempty (strfind (err.message, 'jac_matvec')));
%!   assert (! isempty (strfind (err.message, 'standin-missing-header.h')));
%! end_try_catch
%! assert (tempfiles (), temporary);  % the work folder is gone
%! assert (checksums (out), before);
%! assert (isempty (dir (fullfile (out, '.*.tmp'))));

%!test
%! % A folder that cannot be made (its parent is a file): nothing is built.
%! fclose (fopen (fullfile (work, 'a file'), 'w'));
%! try
%!   jacmex_build (fullfile (work, 'a file', 'sub'), standins ('9.4', plain, false, ''));
%!   error ('no error');
%! catch err
%!   assert (err.identifier, 'jacmex:build:cannotWrite');
%! end_try_catch

%!test
%! % The folder argument's forms; no compiler is set up, so each call stops
%! % once it has made the folder it would build into.
%! tools = standins ('9.4', plain, false, '');
%! tools.compiler = @() [];
%! folderforms (@(f) jacmex_build (f, tools), 'jacmex:build:noCompiler', {'matlab'}, ...
%!              fullfile (getenv ('JAC_TEST_SOURCE'), 'plugins'), fullfile (work, 'forms'));
