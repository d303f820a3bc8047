function yes = versionbelow(a, b)
% VERSIONBELOW  Whether version a (e.g. '9.3') is below version b, part by
% part: the stand-in for verLessThan('matlab', b) on MATLAB a.
  x = str2double(strsplit(a, '.'));
  y = str2double(strsplit(b, '.'));
  n = max(numel(x), numel(y));
  x(end+1:n) = 0;
  y(end+1:n) = 0;
  d = find(x ~= y, 1);
  yes = ~isempty(d) && x(d) < y(d);
end
