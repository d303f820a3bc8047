% Tests of jac_rows in Octave, against Octave's own J(p, :), with a 0 in p
% taking a zero row appended to J.

%!function check (J, p)
%!  % C = jac_rows (J, p) holds exactly the stored entries of J that J(p, :)
%!  % moves, explicit zeros included, each with its value bit for bit, and
%!  % room for them and no more. Each stored entry of J is tagged with its
%!  % number, which Octave's indexing moves without dropping any.
%!  C = jac_rows (J, p);
%!  [m, n] = size (J);
%!  [i, j, v] = find (J);
%!  i = i(:); j = j(:); v = v(:);          % a J of one row gives rows
%!  tags = [sparse(i, j, 1:numel (v), m, n); sparse(1, n)];
%!  q = p(:);
%!  q(q == 0) = m + 1;
%!  [ri, rj, tag] = find (tags(q, :));
%!  [ci, cj, cv] = find (C);
%!  what = sprintf ("%d-by-%d J, p of %d", m, n, numel (p));
%!  assert (issparse (C) && isreal (C) && isa (C, "double"), what);
%!  assert (isequal (size (C), [numel(p), n]), what);
%!  assert (isequal ([ci(:), cj(:)], [ri(:), rj(:)]), what);
%!  assert (isequal (typecast (cv(:), "uint64"), typecast (v(tag(:)), "uint64")), what);
%!  assert (nzmax (C), max (nnz (C), 1));
%!endfunction

%!test
%! rand ("seed", 7); randn ("seed", 7);
%! for mn = [0 0; 0 4; 5 0; 1 1; 1 9; 9 1; 12 7; 60 40; 300 30]'
%!   m = mn(1); n = mn(2);
%!   for density = [0 0.2 1]
%!     J = sprandn (m, n, density);
%!     ps = {[], zeros(1, 3), 1:m, m:-1:1, randperm(m), [0, 1:m, 0], randi([0 max(m, 1)], 1, 3 * m) .* (m > 0), ...
%!           2:m-1, min(m, 3):m, ones(1, 5) * m, sort(randi(max(m, 1), 1, 2 * m)) .* (m > 0), ...
%!           reshape(randperm(m), 1, [])'};
%!     if (m >= 2)
%!       ps(end+1:end+3) = {[2:m, 1], [m, 1:m-1], reshape([1:m; 1:m], 1, [])};
%!     endif
%!     for k = 1:numel (ps)
%!       check (J, ps{k});
%!     endfor
%!   endfor
%! endfor

%!test
%! % Stored values that Octave's own algebra would drop or change keep every
%! % bit: explicit zeros, -0, NaN, Inf; an empty column stays empty.
%! J = sparse ([1 0 -2; 0 0 3; -4 0 0; 5 0 Inf]);                % 4-by-3, column 2 empty
%! Z = jac_matvec (J, 0);                                          % stored 0, -0 and NaN
%! assert ([nnz(Z) nzmax(Z)], [6 6]);
%! for p = {[4 0 1 1 3], [3 1], 1:4, [1 3], 4}
%!   check (Z, p{1});
%! endfor
%! assert (nzmax (jac_rows (Z, [4 0 1 1 3])), 7);                  % stored zeros, all kept
%! N = jac_rowscale ([NaN; Inf; -Inf; 1], J);
%! check (N, [1 2 3 4 4 3 2 1 0]);
%! assert (nnz (jac_rows (J, [3 1])(:, 2)), 0);

%!test
%! % Sizes: a p of no element gives a 0-by-n result, an all-zero p rows of no
%! % entries; the shape of p does not matter, only its elements in order.
%! J = sprandn (8, 5, 0.5);
%! assert (size (jac_rows (J, [])), [0 5]);
%! assert (size (jac_rows (J, zeros (0, 3))), [0 5]);
%! assert (size (jac_rows (sparse (0, 4), [])), [0 4]);
%! assert (size (jac_rows (sparse (3, 0), [3 1 2])), [3 0]);
%! assert (nnz (jac_rows (J, zeros (4, 1))), 0);
%! P = [3 1; 8 8; 2 0];
%! assert (isequal (jac_rows (J, P), jac_rows (J, P(:))));
%! assert (isequal (jac_rows (J, 2:6), J(2:6, :)));               % a range, as Octave keeps it

%!test
%! % Rows spread far apart over a J of many rows (searched rather than
%! % indexed: Octave's own J(p, :) runs out of memory here), unsorted and
%! % repeated; and long columns whose positions do not ascend, sorted past
%! % the short columns' way.
%! J = sparse ([1 2^40 17 5e11], [1 1 2 2], [1 2 3 4], 2e12, 3);
%! C = jac_rows (J, [5e11 1 2^40 17 1 2e12 0 5e11]);
%! assert (full (C), [0 4 0; 1 0 0; 2 0 0; 0 3 0; 1 0 0; 0 0 0; 0 0 0; 0 4 0]);
%! assert (full (jac_rows (J, [1 17 2^40 5e11])), [1 0 0; 0 3 0; 2 0 0; 0 4 0]);
%! rand ("seed", 9);
%! L = sprandn (3000, 4, 0.6);
%! check (L, randperm (3000));
%! check (L, [randi(3000, 1, 5000), 0]);
%! check (L, sort (randi (3000, 1, 5000)));

%!function F = assigned (X)
%!  F = X;
%!  F(2) = 1;            % a constant element: its row has no entries
%!  F = F([2 1 2 3]);
%!endfunction

%!test
%! % The value type gathers the rows of a J of 1e3 entries or more through
%! % jac_rows in Octave, a constant element's row left empty: the same
%! % derivative matrices as on the host's algebra, for indexing, slices,
%! % assignment of a constant, diff, sort, circshift and concatenation.
%! rand ("seed", 13);
%! u = rand (3e5, 1);
%! ops = {@(X) X([3e5, 1:2:end, 5]), @(X) X(2:end-1) .* X(1:end-2), @(X) diff (X), @(X) sort (X), ...
%!        @(X) circshift (X, 7), @(X) [X(end:-1:1); X(1:3)], @(X) assigned(X)};
%! for k = 1:numel (ops)
%!   fwdvalue.backend ("mex");
%!   F = ops{k} (fwdvalue.independent (u));
%!   fwdvalue.backend ("builtin");
%!   R = ops{k} (fwdvalue.independent (u));
%!   fwdvalue.backend ("mex");
%!   assert (isequal (F.value, R.value) && isequal (F.jac, R.jac), func2str (ops{k}));
%! endfor
