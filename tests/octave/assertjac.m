function assertjac (C, R, tol)
  % assertjac (C, R, tol): C, a plug-in's output, is the derivative matrix R
  % that Octave's own sparse algebra computes. Octave drops the zeros that its
  % products make while the plug-ins keep every entry they store, so every
  % stored entry of R must be stored in C and C's other entries must be zero.
  % Values agree exactly (NaN where R has NaN) when tol is 0, else to within
  % tol relative to the size of R.
  assert (issparse (C) && isreal (C) && isa (C, "double"), "the output is not a real sparse double matrix");
  assert (size (C), size (R));
  [m, n] = size (C);
  [ic, jc] = find (C);                % stored entries, explicit zeros included
  [ir, jr] = find (R);
  PC = sparse (ic, jc, 1, m, n) != 0;
  PR = sparse (ir, jr, 1, m, n) != 0;
  assert (nnz (PR & ! PC) == 0, "an entry of Octave's result is missing");
  extra = PC & ! PR;
  assert (all (C(extra) == 0 | isnan (C(extra))), "an entry that Octave's result lacks is not zero");
  c = full (C);
  r = full (R);
  if (tol == 0)
    assert (isequaln (c, r), "values differ");
  else
    assert (isequal (isnan (c), isnan (r)), "NaN entries differ");
    ok = ! isnan (r) & isfinite (r);
    assert (isequaln (c(! ok), r(! ok)), "infinite entries differ");
    scale = max ([1; abs(r(ok)(:))]);
    assert (all (abs (c(ok) - r(ok)) <= tol * scale), "values differ beyond the tolerance");
  endif
endfunction
