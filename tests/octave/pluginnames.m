function names = pluginnames()
% PLUGINNAMES  The plug-ins' names, from the project's plugins.txt.
  list = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'plugins.txt');
  names = regexp(fileread(list), '^plugin (\S+)', 'tokens', 'lineanchors');
  names = [names{:}];
end
