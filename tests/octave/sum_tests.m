% Tests of jac_sum in Octave, against Octave's own J1 + J2 and
% spdiags (a) * J1 + spdiags (b) * J2, values bit for bit and the pattern by
% the union rule: every entry that takes part is kept, even one that sums to 0.

%!function P = pattern (S)
%!  % The stored entries of S, explicit zeros included, as a logical matrix.
%!  [i, j] = find (S);
%!  P = sparse (i, j, true, rows (S), columns (S));
%!endfunction

%!function [R, P] = reference (J1, J2, a, b)
%!  % Octave's result, and the pattern jac_sum must give.
%!  m = rows (J1);
%!  if (nargin == 2)
%!    R = J1 + J2;
%!    P = pattern (J1) | pattern (J2);
%!    return;
%!  endif
%!  % Padded by a row: Octave takes a 1-by-1 matrix times J as a scalar's
%!  % product. A scale of one element scales every row.
%!  spread = @(v) full (double (v(:, 1))) .* ones (m, 1);
%!  scaled = @(v, J) (spdiags ([spread(v); 0], 0, m + 1, m + 1) * [J; sparse(1, columns (J))])(1:m, :);
%!  R = scaled (a, J1) + scaled (b, J2);
%!  takes = @(v) ((issparse (v) & pattern (v(:, 1))) | (! issparse (v) & full (v(:, 1)) != 0)) & true (m, 1);
%!  P = (spdiags (double (takes (a)), 0, m, m) * pattern (J1)) != 0 | ...
%!      (spdiags (double (takes (b)), 0, m, m) * pattern (J2)) != 0;
%!endfunction

%!function check (C, varargin)
%!  [R, P] = reference (varargin{:});
%!  assert (issparse (C) && isreal (C) && isa (C, "double"));
%!  assert (size (C), size (R));
%!  assert (isequal (pattern (C), P), "the pattern is not the union of the entries that take part");
%!  assert (nzmax (C), max (nnz (P), 1));       % made at its count: nothing to trim
%!  [i, j, c] = find (C);                       % C's stored entries against R's at their places
%!  at = sub2ind (size (C), i, j);
%!  r = full (R(at)); stored = full (pattern (R)(at));
%!  assert (isequaln (c, r), "values differ");
%!  assert (isequal (signbit (c(stored & ! isnan (c))), signbit (r(stored & ! isnan (r)))), "a sign differs");
%!endfunction

%!test
%! % Shapes, densities and scales of every kind, with NaN, Inf, -0 and
%! % entries that cancel; J2 of J1's own pattern, and J1 itself.
%! rand ("seed", 11); randn ("seed", 11);
%! for mn = [0 0; 0 3; 3 0; 1 1; 1 7; 7 1; 5 6; 40 30; 300 20]'
%!   m = mn(1); n = mn(2);
%!   for density = [0 0.1 0.5 1]
%!     J1 = sprandn (m, n, density);
%!     if (nnz (J1) > 3)
%!       [i, j, s] = find (J1);
%!       s(1) = NaN; s(2) = -0; s(3) = Inf;
%!       J1 = sparse (i, j, s, m, n);
%!     endif
%!     [i, j, s] = find (J1);
%!     same = sparse (i, j, -s, m, n);        % cancels to exactly 0 everywhere
%!     for J2 = {sprandn(m, n, density), sprandn(m, n, 0.3), same, J1, sparse(m, n)}
%!       J2 = J2{1};
%!       check (jac_sum (J1, J2), J1, J2);
%!       check (jac_sum (J2, J1), J2, J1);
%!       ad = randn (m, 1); ad(rand (m, 1) < 0.3) = 0;
%!       if (m > 1)
%!         ad(2) = NaN;
%!       endif
%!       as = sprandn (m, 1, 0.5); al = rand (m, 1) < 0.5;
%!       scales = {ad, as, al, sparse(al), zeros(m, 1), sparse(m, 1), randn(m, 2), -1, true, 0, sparse(2.5)};
%!       for k = 1:numel (scales)
%!         b = scales{mod (k * 3, numel (scales)) + 1};
%!         check (jac_sum (J1, J2, scales{k}, b), J1, J2, scales{k}, b);
%!       endfor
%!     endfor
%!   endfor
%! endfor

%!test
%! % A stored zero of a sparse scale takes part; a zero of a full one does not.
%! J = sparse ([1 2; 3 0]);
%! C = jac_sum (J, sparse (2, 2), sparse ([0; 0]) + sparse (1, 1, 0, 2, 1), [0; 0]);
%! assert (nnz (C), 0);
%! a = jac_sum (sparse ([1; 1]), sparse ([-1; 0]));   % a stored 0, then a 1
%! assert (nzmax (a), 2);
%! C = jac_sum (J, sparse (2, 2), a, [0; 0]);
%! assert (full (C), [0 0; 3 0]);
%! assert (nzmax (C), 3);                      % row 1's entries, stored zeros, are kept

%!test
%! % An entry that sums to exactly zero is kept, where Octave drops it.
%! C = jac_sum (sparse ([1 2]), sparse ([-1 3]));
%! assert (full (C), [0 5]);
%! assert (nnz (C), 2);
%! assert (nnz (sparse ([1 2]) + sparse ([-1 3])), 1);

%!test
%! % Large operands, where the threads share the columns: the same and
%! % different patterns, and the product rule.
%! rand ("seed", 12);
%! m = 3000; n = 60000;
%! J1 = sprand (m, n, 4 / m); J2 = sprand (m, n, 3 / m);
%! [i, j, s] = find (J1); J3 = sparse (i, j, 2 * s, m, n);
%! a = rand (m, 1); a(1:5:end) = 0; b = sprand (m, 1, 0.5);
%! check (jac_sum (J1, J2), J1, J2);
%! check (jac_sum (J1, J3), J1, J3);
%! check (jac_sum (J1, J1), J1, J1);
%! check (jac_sum (J1, J2, a, b), J1, J2, a, b);
%! check (jac_sum (J1, J3, a > 0.5, b), J1, J3, a > 0.5, b);

%!test
%! % Full scales of no zero element take every row, whether the patterns are
%! % the same, differ, or are the same in some columns alone; one scale of
%! % such, one not; and such a scale of more rows than the entries it meets.
%! rand ("seed", 15); randn ("seed", 15);
%! J1 = sprandn (50, 400, 0.1);
%! [i, j, s] = find (J1); J3 = sparse (i, j, randn (size (s)), 50, 400);
%! J4 = J3; J4(:, 300:end) = sprandn (50, 101, 0.1);
%! a = 1 + rand (50, 1); a(7) = NaN; a(9) = -Inf; b = -1 - rand (50, 1);
%! z = a; z(3) = 0;
%! for J = {sprandn(50, 400, 0.05), J3, J4}
%!   for ab = {{a, b}, {b, z}, {z, a}, {a, 2}, {-1, b}}
%!     check (jac_sum (J1, J{1}, ab{1}{:}), J1, J{1}, ab{1}{:});
%!   endfor
%! endfor
%! J5 = sprandn (1e4, 3, 1e-4); J6 = sprandn (1e4, 3, 1e-4);
%! c = 1 + rand (1e4, 1); d = -1 - rand (1e4, 1);
%! check (jac_sum (J5, J6, c, d), J5, J6, c, d);

%!test
%! % A sparse scale of many rows met by few entries is searched, not spread:
%! % the same pattern and values.
%! rand ("seed", 13); randn ("seed", 13);
%! m = 2e5;
%! J1 = sprandn (m, 3, 2e-5); J2 = sprandn (m, 3, 2e-5);
%! a = sprandn (m, 1, 0.01); a(find (J1(:, 1), 1)) = 2;
%! b = sprand (m, 1, 0.01) > 0.5;
%! check (jac_sum (J1, J2, a, b), J1, J2, a, b);
%! c = randn (m, 1);
%! check (jac_sum (J1, J2, b, c), J1, J2, b, c);

%!test
%! % Scales of one element: J1 - J2 bit for bit as jac_sum (J1, J2, 1, -1), of
%! % one pattern and of two; a zero or false takes no part, a stored zero of
%! % a sparse one does.
%! rand ("seed", 14); randn ("seed", 14);
%! J1 = sprandn (50, 40, 0.2); J2 = sprandn (50, 40, 0.2);
%! [i, j, s] = find (J1); J3 = sparse (i, j, randn (size (s)), 50, 40);
%! for J = {J2, J3, J1}
%!   C = jac_sum (J1, J{1}, 1, -1);
%!   check (C, J1, J{1}, 1, -1);
%!   assert (isequal (full (C), full (J1 - J{1})));
%! endfor
%! assert (nnz (jac_sum (J1, J2, 0, false)), 0);
%! z = jac_sum (sparse (1), sparse (-1));             % a stored 0
%! assert (nzmax (jac_sum (J1, sparse (50, 40), z, 0)), nnz (J1));

%!test
%! % One matrix scaled alone, the other taking no part: c * J as
%! % jac_sum (J, J, c, 0) forms it, each value c * J's bit for bit, an entry
%! % that comes out 0 kept (c * J drops it); and the same with the two
%! % swapped, or J2 another matrix, whose rows are checked all the same.
%! rand ("seed", 15); randn ("seed", 15);
%! J = sprandn (60, 50, 0.2);
%! [i, j, s] = find (J);
%! s(1) = NaN; s(2) = -2; s(3) = Inf; s(4) = 1e-300;
%! J = sparse (i, j, s, 60, 50);
%! J2 = sprandn (60, 50, 0.3);
%! for c = {2.5, -0.5, -1, NaN, Inf, 1e-300, true, sparse(3)}
%!   C = jac_sum (J, J, c{1}, 0);
%!   check (C, J, J, c{1}, 0);
%!   assert (nnz (C), nnz (J));
%!   [~, ~, v] = find (C);
%!   assert (isequaln (v, double (c{1}) * s));
%!   check (jac_sum (J2, J, false, c{1}), J2, J, false, c{1});
%!   check (jac_sum (J, J2, c{1}, sparse (1, 1)), J, J2, c{1}, sparse (1, 1));
%! endfor

%!function samebits (C, R)
%!  % C is R bit for bit: size, stored pattern (zeros included), values and
%!  % room.
%!  assert (size (C), size (R));
%!  [i, j, c] = find (C); [k, l, r] = find (R);
%!  assert (isequal ([i, j], [k, l]), "the pattern differs");
%!  assert (isequal (typecast (c, "uint64"), typecast (r, "uint64")), "values differ");
%!  assert (nzmax (C), nzmax (R));
%!endfunction

%!function R = gathered (J, p)
%!  % J(p, :) as jac_sum reads it: J itself for [].
%!  if (isequal (size (p), [0 0]))
%!    R = J;
%!  else
%!    R = jac_rows (J, p);
%!  endif
%!endfunction

%!test
%! % Row indices: jac_sum (J1, J2, a, b, p1, p2) is, bit for bit,
%! % jac_sum (jac_rows (J1, p1), jac_rows (J2, p2), a, b), on slices and
%! % single rows, ascending with zeros, descending, repeats, permutations,
%! % [] on either side, no rows at all; every kind of scale; and at one and
%! % at several threads, J large enough to share.
%! old = jacmex_threads ();
%! unwind_protect
%!   rand ("seed", 21); randn ("seed", 21);
%!   for mn = [7 5; 40 30; 3000 40000]'
%!     m = mn(1); n = mn(2); d = min (0.3, 5 / m);
%!     J1 = sprandn (m + 2, n, d); J2 = sprandn (m, n, d);
%!     [i, j, s] = find (J1);
%!     s(1:3) = [NaN, -0, Inf];
%!     J1 = sparse (i, j, s, m + 2, n);
%!     [i, j, s] = find (J2);
%!     J3 = sparse (i, j, -s, m, n);                % J2's pattern, cancelling it
%!     up = 2:m - 1; zeros1 = up; zeros1(2:3:end) = 0;
%!     indices = {
%!       3:m + 2, 1:m, "slices of J1 and of J2";
%!       [], [0, 2:m], "J1 whole, J2 ascending from a zero";
%!       3:m + 2, [], "a slice of J1, J2 whole";
%!       (m + 2:-1:3)', randperm(m), "descending, a permutation";
%!       [up, 0, 0], [zeros1, 1, 1], "ascending with zeros, repeats at the end";
%!       randi([0, m + 2], 1, m), sort(randi([0, m], 1, m)), "repeats anywhere, repeats sorted";
%!       reshape(3:m + 2, [], 1), ones(1, m), "a column, one row m times";
%!       zeros(1, 0), zeros(0, 1), "no rows"};
%!     for k = 1:rows (indices)
%!       p1 = indices{k, 1}; p2 = indices{k, 2};
%!       if (isequal (size (p1), [0 0]))
%!         p1 = []; J1k = J1(3:end, :);             % whole: J1 of m rows
%!       else
%!         J1k = J1;
%!       endif
%!       G1 = gathered (J1k, p1);
%!       mk = rows (G1);
%!       a = randn (mk, 1); a(1:4:end) = 0;
%!       scales = {{}, {a, sprandn(mk, 1, 0.5)}, {rand(mk, 1) > 0.5, 2}, {-1, 1 + rand(mk, 1)}, {1, -1}, {sparse(2), 0}};
%!       for J2k = {J2, J3}
%!         G2 = gathered (J2k{1}, p2);
%!         for ab = scales
%!           ab = ab{1};
%!           if (isempty (ab))
%!             ab = {1, 1};
%!           endif
%!           for threads = [1 4]
%!             jacmex_threads (threads);
%!             C = jac_sum (J1k, J2k{1}, ab{:}, p1, p2);
%!             samebits (C, jac_sum (G1, G2, ab{:}));
%!           endfor
%!         endfor
%!       endfor
%!     endfor
%!     % Against the host's own algebra, for a slice and a permutation.
%!     q = randperm (m);
%!     check (jac_sum (J1, J2, 1, 1, 3:m + 2, q), J1(3:m + 2, :), J2(q, :));
%!     % The alone way, c * J(p, :), J read once: with any p.
%!     am = randn (m, 1); am(1:3:end) = 0;
%!     for p = {3:m + 2, (m + 2:-1:3)', [3:m + 1, 3]}
%!       for c = {2.5, am, true}
%!         samebits (jac_sum (J1, J1, c{1}, 0, p{1}, p{1}), jac_sum (jac_rows (J1, p{1}), sparse (m, n), c{1}, 0));
%!       endfor
%!     endfor
%!   endfor
%! unwind_protect_cleanup
%!   jacmex_threads (old);
%! end_unwind_protect

% Refusals of the indices: a row past the rows, a mismatched count, and
% jac_rows's refusals of p under jac_sum's identifier.
%!error id=jacmex:jac_sum:value jac_sum (sparse (3, 2), sparse (3, 2), 1, 1, [1 4], [1 2])
%!error id=jacmex:jac_sum:value jac_sum (sparse (3, 2), sparse (3, 2), 1, 1, [1 2], [0 -1])
%!error id=jacmex:jac_sum:value jac_sum (sparse (3, 2), sparse (3, 2), 1, 1, [], [1 2 NaN])
%!error id=jacmex:jac_sum:class jac_sum (sparse (3, 2), sparse (3, 2), 1, 1, int32 ([1 2]), [1 2])
%!error id=jacmex:jac_sum:class jac_sum (sparse (3, 2), sparse (3, 2), 1, 1, [1 2], sparse ([1 2]))
%!error id=jacmex:jac_sum:nargin jac_sum (sparse (3, 2), sparse (3, 2), 1, 1, [1 2])
%!error id=jacmex:jac_sum:shape jac_sum (sparse (3, 2), sparse (3, 2), [1; 2; 3], 1, [1 2], [2 3])
%!error <J1\(p1, :\) is 2 by 2 and J2 3 by 2> jac_sum (sparse (3, 2), sparse (3, 2), 1, 1, [1 2], [])
%!error <J1\(p1, :\) is 1 by 2 and J2\(p2, :\) 2 by 2> jac_sum (sparse (3, 2), sparse (3, 2), 1, 1, 3, [3 3])
