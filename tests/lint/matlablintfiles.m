function count = matlablintfiles(root)
% MATLABLINTFILES  Lint the files MATLAB runs, under the source folder root.
%
%   count = matlablintfiles(root) runs matlablint on jacmex_build.m,
%   jacmex_selftest.m, help/*.m, help/Contents.m.in, examples/*.m and autodiff/*.m, those
%   of them that exist, prints each finding as file:line: message, and
%   returns how many there are.

  files = [{'jacmex_build.m', 'jacmex_selftest.m'}, listed(root, 'help', '*.m'), ...
           {fullfile('help', 'Contents.m.in')}, listed(root, 'examples', '*.m'), listed(root, 'autodiff', '*.m')];
  count = 0;
  for k = 1:numel(files)
    file = fullfile(root, files{k});
    if exist(file, 'file') ~= 2
      continue;
    end
    found = matlablint(fileread(file));
    for f = 1:numel(found)
      fprintf('%s:%d: %s\n', files{k}, found(f).line, found(f).message);
    end
    count = count + numel(found);
  end
  fprintf('matlablint: %d findings in the files MATLAB runs\n', count);
end

function files = listed(root, folder, pattern)
  found = dir(fullfile(root, folder, pattern));
  files = cellfun(@(name) fullfile(folder, name), sort({found.name}), 'UniformOutput', false);
end
