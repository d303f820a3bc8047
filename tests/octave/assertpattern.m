function assertpattern (C, P)
  % assertpattern (C, P): C, a plug-in's output, stores an entry exactly where
  % the sparse matrix P does (zeros included), and holds no room past its
  % entries.
  [ic, jc] = find (C);
  [ip, jp] = find (P);
  assert ([ic, jc], [ip, jp]);
  if (nnz (C) > 0)
    assert (nzmax (C), nnz (C));
  endif
endfunction
