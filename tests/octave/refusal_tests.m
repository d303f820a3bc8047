% Calls inside and outside the contract, thrown at the plug-ins in one
% Octave process: every call outside it is refused with the identifier that
% names the plug-in and the reason, every call inside it gives the derivative
% that Octave's own algebra gives, and the process lives on.

%!function mustrefuse (id, f, varargin)
%!  try
%!    f (varargin{:});
%!  catch err
%!    assert (err.identifier, id);
%!    return;
%!  end_try_catch
%!  error ("%s was not refused", func2str (f));
%!endfunction

%!function ok = isrealsparse (a)
%!  ok = issparse (a) && isa (a, "double") && isreal (a);
%!endfunction

%!function id = expected (name, args)
%!  % The identifier the plug-in must refuse these arguments with, "" for the
%!  % refusal of a logical x without one, or [] when the call is valid.
%!  id = [];
%!  reason = "";
%!  if (numel (args) < 2 || (strcmp (name, "jac_sum") && numel (args) != 2 && numel (args) != 4))
%!    reason = "nargin";
%!  else
%!    [a, b] = deal (args{1:2});
%!    switch (name)
%!      case "jac_rowscale"
%!        if (! (isa (a, "double") || islogical (a)) || ! isreal (a))
%!          reason = "class";
%!        elseif (columns (a) == 0 && (rows (a) > 0 || issparse (a)))
%!          reason = "shape";
%!        elseif (! isrealsparse (b))
%!          reason = "class";
%!        elseif (rows (b) != 1 && rows (b) != rows (a))
%!          reason = "shape";
%!        endif
%!      case "jac_transpose"
%!        if (! isrealsparse (a) || ! isnumeric (b) || ! isreal (b) || ! isequal (size (b), [1 1]))
%!          reason = "class";
%!        elseif (! (double (b) >= 1 && double (b) < 2^64))
%!          reason = "value";
%!        elseif (mod (rows (a), fix (double (b))) != 0)
%!          reason = "shape";
%!        endif
%!      case "jac_matvec"
%!        if (! isrealsparse (a))
%!          reason = "class";
%!        elseif (islogical (b))
%!          id = "";
%!          return;
%!        elseif (! isa (b, "double") || ! isreal (b))
%!          reason = "class";
%!        elseif (columns (b) == 0 && (rows (b) > 0 || issparse (b)))
%!          reason = "shape";
%!        elseif (rows (b) == 0 || mod (rows (a), rows (b)) != 0)
%!          reason = "shape";
%!        endif
%!      case "jac_lmatmul"
%!        if (! isrealsparse (a) || ! isrealsparse (b))
%!          reason = "class";
%!        elseif (columns (a) == 0 || mod (rows (b), columns (a)) != 0)
%!          reason = "shape";
%!        endif
%!      case "jac_rows"
%!        if (! isrealsparse (a) || ! isa (b, "double") || issparse (b) || ! isreal (b))
%!          reason = "class";
%!        elseif (! all (b(:) >= 0 & b(:) <= rows (a) & b(:) == fix (b(:))))
%!          reason = "value";
%!        endif
%!      case "jac_matmul"
%!        if (! isrealsparse (a) || ! isrealsparse (b))
%!          reason = "class";
%!        elseif (columns (a) == 0 || mod (rows (b), columns (a)) != 0)
%!          reason = "shape";
%!        endif
%!      case "jac_rmatmul"
%!        if (! isrealsparse (a) || ! isa (b, "double") || ! isreal (b))
%!          reason = "class";
%!        elseif (rows (b) == 0 || mod (rows (a), rows (b)) != 0)
%!          reason = "shape";
%!        endif
%!      case "jac_sum"
%!        if (! isrealsparse (a) || ! isrealsparse (b))
%!          reason = "class";
%!        elseif (! isequal (size (a), size (b)))
%!          reason = "shape";
%!        endif
%!        for k = 3:numel (args)                % the scales a and b, in turn
%!          v = args{k};
%!          if (! isempty (reason))
%!            break;
%!          elseif (! (isa (v, "double") || islogical (v)) || ! isreal (v))
%!            reason = "class";
%!          elseif ((columns (v) == 0 && (rows (v) > 0 || issparse (v))) || (rows (v) != rows (a) && rows (v) != 1))
%!            reason = "shape";
%!          endif
%!        endfor
%!      case "jac_stack"
%!        reason = stackreason (a, args(2:end));
%!    endswitch
%!  endif
%!  if (! isempty (reason))
%!    id = ["jacmex:" name ":" reason];
%!  endif
%!endfunction

%!function reason = stackreason (b, parts)
%!  % jac_stack's checks in its order: b, then each part, then the rounds.
%!  reason = "";
%!  if (! isa (b, "double") || issparse (b) || ! isreal (b))
%!    reason = "class";
%!  elseif (numel (b) != numel (parts) || (rows (b) != 1 && columns (b) != 1))
%!    reason = "shape";
%!  elseif (! all (b(:) >= 0 & b(:) == fix (b(:)) & b(:) < 2^64))
%!    reason = "value";
%!  else
%!    n = O = [];
%!    for i = 1:numel (parts)
%!      J = parts{i};
%!      if (! issparse (J) && isa (J, "double") && isreal (J) && isequal (size (J), [0 0]))
%!        continue;
%!      elseif (! isrealsparse (J))
%!        reason = "class";
%!      elseif (! isempty (n) && columns (J) != n)
%!        reason = "shape";
%!      elseif ((b(i) == 0 && rows (J) != 0) || (b(i) > 0 && mod (rows (J), b(i)) != 0))
%!        reason = "shape";
%!      elseif (b(i) > 0 && ! isempty (O) && rows (J) / b(i) != O)
%!        reason = "shape";
%!      endif
%!      if (! isempty (reason))
%!        return;
%!      endif
%!      n = columns (J);
%!      if (b(i) > 0 && isempty (O))
%!        O = rows (J) / b(i);
%!      endif
%!    endfor
%!    if (isempty (n))
%!      reason = "class";
%!    elseif (isempty (O) && sum (b) > 0)
%!      reason = "shape";
%!    endif
%!  endif
%!endfunction

%!function R = stackbuiltin (b, parts)
%!  % Octave's vertcat of the parts, a zero matrix for each constant one,
%!  % then the rows of each round and part picked in order.
%!  b = b(:).';
%!  sparseparts = find (cellfun (@issparse, parts));
%!  n = columns (parts{sparseparts(1)});
%!  O = 1;
%!  for i = sparseparts
%!    if (b(i) > 0)
%!      O = rows (parts{i}) / b(i);
%!    endif
%!  endfor
%!  stacked = sparse (0, n);
%!  for i = 1:numel (parts)
%!    if (issparse (parts{i}))
%!      stacked = [stacked; parts{i}];
%!    else
%!      stacked = [stacked; sparse(O * b(i), n)];
%!    endif
%!  endfor
%!  first = [0, cumsum(O * b)];
%!  q = [];
%!  for o = 0:O-1
%!    for i = 1:numel (parts)
%!      q = [q, first(i) + o * b(i) + (1:b(i))];
%!    endfor
%!  endfor
%!  R = stacked(q, :);
%!endfunction

%!function [R, tol] = builtin (name, a, b, va, vb)
%!  % The same derivative by Octave's own sparse algebra.
%!  tol = 0;
%!  switch (name)
%!    case "jac_sum"
%!      if (nargin == 3)
%!        R = a + b;
%!      else
%!        m = rows (a);
%!        % Padded by a row: Octave takes a 1-by-1 matrix times J as a scalar's product.
%!        % A scale of one element scales every row.
%!        spread = @(v) full (double (v(:, 1))) .* ones (m, 1);
%!        scaled = @(v, J) (spdiags ([spread(v); 0], 0, m + 1, m + 1) * [J; sparse(1, columns (J))])(1:m, :);
%!        R = scaled (va, a) + scaled (vb, b);
%!      endif
%!    case "jac_rowscale"
%!      v = zeros (rows (a), 1);          % a v of no rows may have no column
%!      if (columns (a) > 0)
%!        v = full (double (a(:, 1)));
%!      endif
%!      if (rows (b) == 1)
%!        R = sparse (v) * b;
%!      else
%!        R = spdiags (v, 0, rows (v), rows (v)) * b;
%!      endif
%!    case "jac_transpose"
%!      d = fix (double (b)); a1 = rows (a) / d;
%!      R = a(reshape (reshape (1:rows (a), d, a1).', [], 1), :);
%!    case "jac_matvec"
%!      R = kron (full (b(:, 1)).', speye (rows (a) / rows (b))) * a;
%!      tol = 1e-13;
%!    case "jac_lmatmul"
%!      na = columns (a); nx = rows (b) / na;
%!      R = kron (speye (nx), a) * b(reshape (reshape (1:rows (b), nx, na).', [], 1), :);
%!      tol = 1e-13;
%!    case "jac_rows"
%!      q = b(:);
%!      q(q == 0) = rows (a) + 1;
%!      R = [a; sparse(1, columns (a))](q, :);
%!    case "jac_matmul"
%!      R = kron (speye (rows (b) / columns (a)), a) * b;
%!    case "jac_rmatmul"
%!      R = kron (b.', speye (rows (a) / rows (b))) * a;
%!    case "jac_stack"
%!      parts = {b};
%!      if (nargin > 3)
%!        parts{2} = va;
%!      endif
%!      if (nargin > 4)
%!        parts{3} = vb;
%!      endif
%!      R = stackbuiltin (a, parts);
%!  endswitch
%!endfunction

%!test
%! J = sparse ([1 0; 2 3; 0 4; 5 0; 0 0; 6 7]);          % 6 by 2
%! others = {"abc", {1, 2}, int32([1; 2; 3]), single([1; 2; 3]), [1; 2; 3] + 1i, struct("a", 1)};
%! for k = 1:numel (others)
%!   mustrefuse ("jacmex:jac_rowscale:class", @jac_rowscale, others{k}, J);
%!   mustrefuse ("jacmex:jac_rowscale:class", @jac_rowscale, ones (6, 1), others{k});
%!   mustrefuse ("jacmex:jac_transpose:class", @jac_transpose, others{k}, 2);
%!   mustrefuse ("jacmex:jac_matvec:class", @jac_matvec, others{k}, [1; 2; 3]);
%!   mustrefuse ("jacmex:jac_lmatmul:class", @jac_lmatmul, others{k}, J);
%!   mustrefuse ("jacmex:jac_lmatmul:class", @jac_lmatmul, sparse (2, 2), others{k});
%!   mustrefuse ("jacmex:jac_rows:class", @jac_rows, others{k}, [1; 2]);
%!   mustrefuse ("jacmex:jac_rows:class", @jac_rows, J, others{k});
%!   mustrefuse ("jacmex:jac_matmul:class", @jac_matmul, others{k}, J);
%!   mustrefuse ("jacmex:jac_matmul:class", @jac_matmul, sparse (2, 2), others{k});
%!   mustrefuse ("jacmex:jac_rmatmul:class", @jac_rmatmul, others{k}, [1 2; 3 4]);
%!   mustrefuse ("jacmex:jac_rmatmul:class", @jac_rmatmul, J, others{k});
%! endfor
%! for name = pluginnames ()
%!   f = str2func (name{1});
%!   mustrefuse (["jacmex:" name{1} ":nargin"], f);
%!   mustrefuse (["jacmex:" name{1} ":nargin"], f, J);
%!   mustrefuse (["jacmex:" name{1} ":class"], f, J * 1i, J * 1i);
%! endfor
%! mustrefuse ("jacmex:jac_rowscale:shape", @jac_rowscale, ones (3, 1), J);   % neither 1 nor 3 rows
%! mustrefuse ("jacmex:jac_rowscale:shape", @jac_rowscale, zeros (6, 0), J);  % no column
%! mustrefuse ("jacmex:jac_rowscale:class", @jac_rowscale, ones (6, 1), sparse (true (6, 2)));
%! mustrefuse ("jacmex:jac_transpose:shape", @jac_transpose, J, 4);         % 4 does not divide 6
%! for d = {0.5, -2, NaN, Inf, 2^64}
%!   mustrefuse ("jacmex:jac_transpose:value", @jac_transpose, J, d{1});
%! endfor
%! mustrefuse ("jacmex:jac_transpose:class", @jac_transpose, J, [2 3]);
%! mustrefuse ("jacmex:jac_transpose:class", @jac_transpose, J, true);
%! mustrefuse ("jacmex:jac_matvec:shape", @jac_matvec, J, ones (4, 1));     % 4 does not divide 6
%! mustrefuse ("jacmex:jac_matvec:shape", @jac_matvec, J, zeros (0, 1));
%! mustrefuse ("jacmex:jac_matvec:shape", @jac_matvec, J, zeros (3, 0));
%! mustrefuse ("jacmex:jac_matvec:shape", @jac_matvec, J, sparse (3, 0));
%! mustrefuse ("jacmex:jac_lmatmul:shape", @jac_lmatmul, sparse (2, 0), J);
%! mustrefuse ("jacmex:jac_lmatmul:shape", @jac_lmatmul, sparse (2, 4), J); % 4 does not divide 6
%! for p = {sparse([1; 2]), true(2, 1), [1; 2] + 1i, single([1; 2]), int8([1; 2])}
%!   mustrefuse ("jacmex:jac_rows:class", @jac_rows, J, p{1});
%! endfor
%! for p = {NaN, Inf, -Inf, -1, 1.5, 7, 2^64, [1 2 NaN], [6 -0.5], 1e300}  % J has 6 rows
%!   mustrefuse ("jacmex:jac_rows:value", @jac_rows, J, p{1});
%! endfor
%! mustrefuse ("jacmex:jac_matmul:shape", @jac_matmul, sparse (2, 0), J);
%! mustrefuse ("jacmex:jac_matmul:shape", @jac_matmul, sparse (2, 4), J);   % 4 does not divide 6
%! mustrefuse ("jacmex:jac_rmatmul:class", @jac_rmatmul, J, true (3, 2));
%! mustrefuse ("jacmex:jac_rmatmul:class", @jac_rmatmul, J, sparse (true (3, 2)));
%! mustrefuse ("jacmex:jac_rmatmul:class", @jac_rmatmul, full (J), ones (3, 2));
%! mustrefuse ("jacmex:jac_rmatmul:shape", @jac_rmatmul, J, zeros (0, 2));
%! mustrefuse ("jacmex:jac_rmatmul:shape", @jac_rmatmul, J, sparse (0, 2));
%! mustrefuse ("jacmex:jac_rmatmul:shape", @jac_rmatmul, J, ones (4, 2));    % 4 does not divide 6
%! mustrefuse ("jacmex:jac_sum:shape", @jac_sum, J, J(1:5, :));
%! mustrefuse ("jacmex:jac_sum:shape", @jac_sum, J, J, ones (6, 1), ones (5, 1));
%! mustrefuse ("jacmex:jac_sum:shape", @jac_sum, J, J, ones (2, 1), 1);
%! mustrefuse ("jacmex:jac_sum:class", @jac_sum, J, J, ones (6, 1), int8 (ones (6, 1)));
%! mustrefuse ("jacmex:jac_sum:nargin", @jac_sum, J, J, ones (6, 1));
%! for b = {sparse([6 6]), int32([6 6]), single([6 6]), [6 6] + 1i, true(1, 2)}
%!   mustrefuse ("jacmex:jac_stack:class", @jac_stack, b{1}, J, J);
%! endfor
%! for part = {full(J), sparse(true (6, 2)), J * 1i, zeros(0, 1), false(0, 0), single([]), {}}
%!   mustrefuse ("jacmex:jac_stack:class", @jac_stack, [6 6], J, part{1});
%! endfor
%! mustrefuse ("jacmex:jac_stack:class", @jac_stack, [1 2], [], []);     % no sparse part
%! for b = {[6 6 6], [6; 6; 6], [6 6; 6 6], zeros(1, 0)}
%!   mustrefuse ("jacmex:jac_stack:shape", @jac_stack, b{1}, J, J);
%! endfor
%! for b = {[6 NaN], [6 Inf], [6 -1], [6 1.5], [6 2^64]}
%!   mustrefuse ("jacmex:jac_stack:value", @jac_stack, b{1}, J, J);
%! endfor
%! mustrefuse ("jacmex:jac_stack:shape", @jac_stack, [6 6], J, sparse (6, 3));   % other columns
%! mustrefuse ("jacmex:jac_stack:shape", @jac_stack, [6 4], J, sparse (6, 2));   % 4 does not divide 6
%! mustrefuse ("jacmex:jac_stack:shape", @jac_stack, [6 0], J, sparse (1, 2));   % rows for b(2) = 0
%! mustrefuse ("jacmex:jac_stack:shape", @jac_stack, [3 3], J, sparse (3, 2));   % 2 rounds and 1
%! mustrefuse ("jacmex:jac_stack:shape", @jac_stack, [0 2], sparse (0, 2), []);  % rounds unknown

%!test
%! % The refusals say what was expected and what was given.
%! try
%!   jac_transpose (sparse (6, 2), 4);
%! catch err
%!   assert (err.message, "jac_transpose: the row count 6 is not a multiple of d = 4.");
%! end_try_catch
%! try
%!   jac_matvec (sparse (6, 2), int32 ([1; 2; 3]));
%! catch err
%!   assert (err.message, "jac_matvec: x must be a real double vector; got a 3-by-1 full int32 array.");
%! end_try_catch
%! try
%!   jac_rows (sparse (6, 2), [1 2 6.5]);
%! catch err
%!   assert (err.message, "jac_rows: p(3) = 6.5 is not a row of J: expected a whole number from 0 to 6.");
%! end_try_catch
%! try
%!   jac_rows (sparse (6, 2), sparse ([1 2]));
%! catch err
%!   assert (err.message, "jac_rows: p must be a real full double array; got a 1-by-2 sparse double array.");
%! end_try_catch
%! try
%!   jac_rmatmul (sparse (6, 2), int32 ([1 2; 3 4; 5 6]));
%! catch err
%!   assert (err.message, "jac_rmatmul: B must be a real double matrix; got a 3-by-2 full int32 array.");
%! end_try_catch
%! try
%!   jac_stack ([2 1], sparse (4, 1), zeros (1, 0));
%! catch err
%!   assert (err.message, "jac_stack: J2 must be a real sparse double matrix or []; got a 1-by-0 full double array.");
%! end_try_catch
%! try
%!   jac_stack ([2 2], sparse (4, 1), sparse (6, 1));
%! catch err
%!   assert (err.message, "jac_stack: J2 has 6 rows, b(2) times 3, and J1 b(1) times 2; expected one count of rounds.");
%! end_try_catch
%! try
%!   jac_matmul (sparse (2, 4), sparse (6, 1));
%! catch err
%!   assert (err.message, "jac_matmul: the row count 6 of J is not a multiple of the 4 columns of A.");
%! end_try_catch

%!test
%! % Random combinations: each call is refused with the identifier its
%! % arguments call for, or gives the built-in's derivative.
%! rand ("seed", 5); randn ("seed", 5);
%! pool = {[], "abc", {1}, int32(2), single(2), 1i, true(3, 1), sparse(true(3, 1)), rand(3, 2), ...
%!         sprandn(6, 2, 0.5), sprandn(3, 1, 0.5), sprandn(1, 4, 0.5), sparse(3, 0), sparse(0, 3), ...
%!         zeros(3, 0), 2, 2.9, 3, NaN, Inf, -1, 0, sparse(2), rand(6, 1), sprand(2, 3, 0.5) + 1i, ...
%!         sprandn(6, 3, 0.6), sprandn(2, 3, 0.7), sprandn(9, 2, 0.4), rand(2, 1), sparse([0; 2; 0])};
%! names = pluginnames ();
%! valid = 0;
%! for k = 1:4000
%!   name = names{randi(numel (names))};
%!   args = pool(randi (numel (pool), 1, randi ([0 3 + any(strcmp(name, {"jac_sum", "jac_stack"}))])));
%!   id = expected (name, args);
%!   try
%!     C = feval (name, args{:});
%!   catch err
%!     assert (! isempty (id) || ischar (id), sprintf ("%s refused a valid call: %s", name, err.message));
%!     assert (err.identifier, id, err.message);
%!     continue;
%!   end_try_catch
%!   assert (isempty (id) && ! ischar (id), sprintf ("%s did not refuse with %s", name, id));
%!   [R, tol] = builtin (name, args{:});
%!   assertjac (C, R, tol);
%!   valid++;
%! endfor
%! assert (valid > 100, sprintf ("only %d valid calls", valid));

%!test
%! % An N-D array's columns are all its trailing dimensions, in the messages
%! % and in the checks: 3-by-2-by-0 has no column, 2-by-3-by-4 has 12.
%! try
%!   jac_rowscale (zeros (3, 2, 0), sparse (3, 1));
%!   error ("not refused");
%! catch err
%!   assert (err.message, "jac_rowscale: v must have a column; got a 3-by-0 full double array.");
%! end_try_catch
%! try
%!   jac_transpose (sparse (6, 1), ones (2, 3, 4));
%!   error ("not refused");
%! catch err
%!   assert (err.message, "jac_transpose: d must be a real numeric scalar; got a 2-by-12 full double array.");
%! end_try_catch
%! v = reshape (1:12, 3, 2, 2);
%! assert (full (jac_rowscale (v, sparse (eye (3)))), diag ([1 2 3]));
