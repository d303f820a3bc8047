function jacmex_notbuilt(helpfile)
% JACMEX_NOTBUILT  The error of a plug-in's help file run in its place.
%
%   jacmex_notbuilt(helpfile), called by a plug-in's help file (helpfile,
%   its full path without .m) where the host found no compiled plug-in
%   beside it, raises jacmex:<plug-in>:notBuilt: which files the host would
%   load there, and how to build them on this host.
  [folder, name] = fileparts(helpfile);
  % Octave loads an .oct or a .mex file; MATLAB the one of its platform.
  if exist('OCTAVE_VERSION', 'builtin')
    error(['jacmex:' name ':notBuilt'], '%s', [name ': the compiled plug-in is missing: neither ', ...
          name '.oct nor ' name '.mex is beside ' helpfile '.m. Build the plug-ins with ', ...
          'addpath(jacmex_build()) in the folder of jacmex_build.m of the jacmex sources; in an Octave ', ...
          'package install, pkg install jacmex-<version>.tar.gz again builds them.']);
  end
  found = dir(fullfile(folder, [name '.mex*']));
  present = 'none';
  if ~isempty(found)
    present = strjoin({found.name}, ', ');
  end
  error(['jacmex:' name ':notBuilt'], '%s', [name ': the compiled plug-in for this platform, ' name '.' mexext() ...
        ', is not beside ' helpfile '.m (the plug-ins there: ' present '). Build it with ', ...
        'MATLAB''s mex (after mex -setup C++ where no compiler is set up): cd into the folder of ', ...
        'jacmex_build.m, then addpath(jacmex_build()).']);
end
