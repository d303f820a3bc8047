function folderforms(build, identifier, subfolders, default, scratch)
% FOLDERFORMS  jacmex_build's folder argument in each form, on one path.
%
%   folderforms(build, identifier, subfolders, default, scratch): build(F)
%   runs jacmex_build(F) on the path under test, set up to stop with
%   identifier once it has made the folders F/<subfolders> it would build
%   into. A character row (Octave's "..." is one too) is relative to the
%   current folder (here scratch), a leading ~ alone or before / is the home
%   folder (here scratch/home), '', "" and [] are no folder (default); any
%   other argument is refused with jacmex:build:badFolder before a folder is
%   made.
  mkdir(fullfile(scratch, 'home'));
  home = getenv('HOME');
  here = pwd();
  setenv('HOME', fullfile(scratch, 'home'));
  cd(scratch);
  restore = onCleanup(@() back(here, home));
  cases = {'rel/a',                   fullfile(scratch, 'rel', 'a')
           "rel b",                   fullfile(scratch, 'rel b')
           fullfile(scratch, 'abs'),  fullfile(scratch, 'abs')
           '~/x',                     fullfile(scratch, 'home', 'x')
           '~',                       fullfile(scratch, 'home')
           '~x',                      fullfile(scratch, '~x')
           'D:\mex',                  fullfile(scratch, 'D:\mex')
           '',                        default
           "",                        default
           [],                        default};
  for c = 1:size(cases, 1)
    mustfail(build, cases{c, 1}, identifier, cases{c, 2});
    for s = 1:numel(subfolders)
      made = fullfile(cases{c, 2}, subfolders{s});
      assert(isfolder(made), 'jacmex_build did not make %s', made);
      rmdir(made);
    end
  end
  for bad = {5, {'a'}, ['ab'; 'cd'], 'ab'.', true, {}}
    before = dir(scratch);
    mustfail(build, bad{1}, 'jacmex:build:badFolder', class(bad{1}));
    assert(numel(dir(scratch)), numel(before));
  end
end

function mustfail(build, folder, identifier, what)
  try
    build(folder);
  catch err
    assert(err.identifier, identifier, sprintf('%s: %s', what, err.message));
    return;
  end
  error('jacmex_build did not stop with %s for %s', identifier, what);
end

function back(here, home)
  cd(here);
  setenv('HOME', home);
end
