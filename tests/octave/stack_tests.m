% Tests of jac_stack in Octave: each output placed as a reference placing
% each part's entries one by one computes it, and against Octave's own
% vertcat where that is the same matrix.

%!function check (b, parts)
%!  % C = jac_stack (b, parts{:}) holds exactly the parts' stored entries,
%!  % explicit zeros included, each with its value bit for bit, at the row
%!  % its round and part give it, and room for them and no more. Each stored
%!  % entry is tagged with its number, which find and sparse keep apart.
%!  C = jac_stack (b, parts{:});
%!  B = sum (b); O = 1; n = 0;
%!  for i = find (cellfun (@issparse, parts))
%!    n = columns (parts{i});
%!    if (b(i) > 0)
%!      O = rows (parts{i}) / b(i);
%!    endif
%!  endfor
%!  ri = rj = tag = []; values = [];
%!  off = [0, cumsum(b)];
%!  for i = find (cellfun (@issparse, parts))
%!    [pi, pj, pv] = find (parts{i});
%!    r = pi(:) - 1; o = floor (r / b(i));
%!    ri = [ri; o * B + off(i) + r - o * b(i) + 1];
%!    rj = [rj; pj(:)];
%!    tag = [tag; numel(values) + (1:numel (pv))'];
%!    values = [values; pv(:)];
%!  endfor
%!  [ti, tj, tv] = find (sparse (ri, rj, tag, O * B, n));
%!  [ci, cj, cv] = find (C);
%!  what = sprintf ("b = [%s], %d rounds, %d columns", num2str (b), O, n);
%!  assert (issparse (C) && isreal (C) && isa (C, "double"), what);
%!  assert (isequal (size (C), [O * B, n]), what);
%!  assert (isequal ([ci(:), cj(:)], [ti(:), tj(:)]), what);
%!  assert (isequal (typecast (cv(:), "uint64"), typecast (values(tv(:)), "uint64")), what);
%!  assert (nzmax (C), max (nnz (C), 1), what);
%!endfunction

%!function parts = randomparts (b, O, n, density, constant)
%!  parts = cell (1, numel (b));
%!  for i = 1:numel (b)
%!    if (constant(i))
%!      parts{i} = [];
%!    else
%!      parts{i} = sprandn (O * b(i), n, density);
%!    endif
%!  endfor
%!endfunction

%!test
%! % Random shapes: one part or several, block lengths of 0 to 4, rounds
%! % from 0 (no rows at all) to many, constant parts anywhere, columns
%! % empty, sparse or full.
%! rand ("seed", 3); randn ("seed", 3);
%! for trial = 1:300
%!   k = randi (5); b = randi ([0 4], 1, k); O = randi ([0 6]); n = randi ([0 9]);
%!   constant = rand (1, k) < 0.3;
%!   constant(randi (k)) = false;
%!   if (all (b(! constant) == 0))
%!     b(find (! constant, 1)) = 1;
%!   endif
%!   check (b, randomparts (b, O, n, [0 0.2 0.6 1](randi (4)), constant));
%! endfor

%!test
%! % One round is vertcat of the parts, a constant part rows of no entries.
%! rand ("seed", 5); randn ("seed", 5);
%! A = sprandn (7, 5, 0.4); B = sprandn (3, 5, 0.4);
%! assert (isequal (jac_stack ([7 2 3], A, [], B), [A; sparse(2, 5); B]));
%! assert (isequal (jac_stack ([0 7 3], sparse (0, 5), A, B), [A; B]));
%! assert (isequal (jac_stack (7, A), A));
%! % Interleaved rows, the derivative of [x1; x2; x3] for row vectors: the
%! % transpose of the parts stacked side by side.
%! X = sprandn (40, 9, 0.2); Y = sprandn (40, 9, 0.2); Z = sprandn (40, 9, 0.2);
%! assert (isequal (jac_stack ([1 1 1], X, Y, Z), jac_transpose ([X; Y; Z], 40)));
%! assert (isequal (jac_stack ([1 1 1], X, [], Z), jac_transpose ([X; sparse(40, 9); Z], 40)));
%! % The shape of b does not matter.
%! assert (isequal (jac_stack ([1; 1; 1], X, Y, Z), jac_stack ([1 1 1], X, Y, Z)));

%!test
%! % Stored values that Octave's own algebra would drop or change keep every
%! % bit: explicit zeros, -0, NaN, Inf; empty columns stay empty.
%! J = sparse ([1 0 -2; 0 0 3; -4 0 0; 5 0 Inf]);
%! Z = jac_matvec (J, 0);                          % stored 0, -0 and NaN
%! N = jac_rowscale ([NaN; Inf; -Inf; 1], J);
%! for b = {[2 2], [1 1], [4 4], [2 2 0]}
%!   parts = {Z, N};
%!   if (numel (b{1}) == 3)
%!     parts{3} = sparse (0, 3);
%!   endif
%!   check (b{1}, parts);
%!   check (b{1}, parts([2 1 3:end]));
%! endfor
%! assert (nnz (jac_stack ([1 1], Z, Z)), 2 * nnz (Z));

%!test
%! % Merges: many rounds with every part holding entries in a column (the
%! % kinetics shape, a row each a round, and blocks of several rows), parts
%! % past those whose cursors lie on the stack, and sparse parts past those
%! % the gateway lists on the stack; long columns.
%! rand ("seed", 11); randn ("seed", 11);
%! check ([1 1 1], randomparts ([1 1 1], 2000, 30, 0.05, false (1, 3)));
%! check ([3 1 2], randomparts ([3 1 2], 300, 5, 0.3, false (1, 3)));
%! for k = [8 9 16 17 25]
%!   check (ones (1, k), randomparts (ones (1, k), 40, 6, 0.3, false (1, k)));
%!   check ([2, ones(1, k - 1)], randomparts ([2, ones(1, k - 1)], 1, 6, 0.5, [true, false(1, k - 1)]));
%! endfor
%! check ([5 5], randomparts ([5 5], 200, 2, 1, [false false]));

%!test
%! % Sizes: no columns, no rows, no entries, rows far past memory.
%! assert (size (jac_stack ([2 3], sparse (4, 0), sparse (6, 0))), [10 0]);
%! assert (size (jac_stack ([2 3], sparse (0, 4), [])), [0 4]);
%! assert (nnz (jac_stack ([2 3], sparse (4, 6), [])), 0);
%! assert (size (jac_stack ([0 0], sparse (0, 2), [])), [0 2]);
%! C = jac_stack ([1 2^40], sparse (2, 1, 1, 2, 1), sparse (2^41, 1, 2, 2^41, 1));
%! assert (size (C), [2^41 + 2, 1]);
%! [i, ~, v] = find (C);
%! assert ([i, v], [2^40 + 2, 1; 2^41 + 2, 2]);

%!test
%! % A call past the threshold of work, its columns on the threads.
%! rand ("seed", 13); randn ("seed", 13);
%! check ([1 1 1], randomparts ([1 1 1], 30000, 40000, 3e-4, [false true false]));
%! check ([6 2], randomparts ([6 2], 20000, 3000, 1e-3, [false false]));
%! check ([200 1000], randomparts ([200 1000], 1, 30000, 1e-2, [false false]));
%! % More parts than are merged through cursors: columns sorted, the long
%! % ones (past 512 entries) on the calling thread through scratch.
%! check (ones (1, 20), randomparts (ones (1, 20), 200, 3000, 0.02, false (1, 20)));
%! check (ones (1, 20), randomparts (ones (1, 20), 200, 50, 0.3, false (1, 20)));
