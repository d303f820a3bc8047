function old = jacmex_threads(n)
% JACMEX_THREADS  Get or set how many threads the jacmex plug-ins may use.
%
%   n = jacmex_threads() gives the setting, the environment variable
%   JACMEX_THREADS read as the plug-ins read it: a whole number from 1 to 64,
%   or 0 for the default (where it is unset, empty, 0 or not a number).
%   jacmex_threads(n) sets it for the calls that follow; old =
%   jacmex_threads(n) sets it and gives the setting before. n is a whole
%   number; 0 restores the default, numbers past 64 mean 64.
%
%   The default is the number of processors this process may run on, at
%   most 14, the most measured (the large shapes still gained from 8 to
%   14). A plug-in shares a call's columns among threads only past a
%   threshold of work (README.md gives it), where each thread gets enough
%   to pay for waking it; smaller calls run on one thread and do not read
%   the setting. Past it, some work stays on the calling thread:
%   jac_rowscale with a J of one row (a broadcast, one copy bound by
%   memory) never threads; jac_matvec keeps columns of more than 512
%   entries, whose sort may take scratch from the host, which only the
%   calling thread may call; jac_transpose keeps columns of 18 entries or
%   more, whose sort draws its pivots from rand() in the order of one
%   thread; jac_lmatmul shares a call only where a bitmap of the output's
%   rows pays (a product for every 32 rows or more, at most 2^31 products)
%   and keeps sorted columns of more than 512 products (4096 in the .oct
%   files); jac_rows, where p's nonzero elements descend somewhere,
%   keeps columns of more than 512 entries, which it sorts; jac_matmul and
%   jac_rmatmul take an accumulator of 8 bytes an output row for each
%   thread where a column's products are many for the output's rows or
%   more than 512, and keep sorted columns of more than 512 products where
%   the output has more than 2^22 rows. A J of such columns alone gains
%   nothing. The result is the
%   same, bit for bit, at any setting. With 1 a call makes no thread at
%   all.
%
%   Workers of a parallel pool (parfor, Octave's parcellfun) should each
%   call jacmex_threads(1), or the workers' threads compete for the same
%   processors. The host's own thread settings (maxNumCompThreads) are not
%   seen by the plug-ins. In MATLAB, and in Octave through the MEX files, a
%   call runs to its end: an interrupt (Ctrl-C) takes effect once it
%   returns. The Octave-native plug-ins (.oct) stop a call past the
%   threshold soon after an interrupt, keeping nothing: a call asks Octave
%   between its columns, about every 65,000 entries of work, and finishes
%   the column it is in first.
%
%   Example:
%     old = jacmex_threads(1);     % one thread from here on
%     jacmex_threads(old);         % the setting as it was
%
%   See also jac_rowscale, jac_transpose, jac_matvec, jac_lmatmul, jac_matmul,
%   jac_rmatmul.
text = getenv('JACMEX_THREADS');
if isempty(text) || any(text < '0' | text > '9')
    old = 0;
else
    old = min(str2double(text), 64);
end
if nargin < 1
    return;
end
if ~isnumeric(n) || ~isscalar(n) || ~isreal(n) || n < 0 || n ~= floor(n)
    error('jacmex:jacmex_threads:value', 'jacmex_threads: n must be a whole number, 0 for the default.');
end
if n == 0
    setenv('JACMEX_THREADS', '');
else
    setenv('JACMEX_THREADS', sprintf('%d', min(n, 64)));
end
end
