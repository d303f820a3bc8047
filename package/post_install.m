function post_install (desc)
  % Each help file, which holds the plug-in's tests, moves beside its
  % compiled plug-in; Octave calls the .oct file, whose help is the same.
  names = {"jac_rowscale", "jac_transpose", "jac_matvec", "jac_lmatmul"};
  for k = 1:numel (names)
    found = dir (fullfile (desc.archprefix, "*", [names{k} ".oct"]));
    if (isempty (found))
      error ("jacmex: %s.oct was not installed", names{k});
    endif
    movefile (fullfile (desc.dir, [names{k} ".m"]), found(1).folder);
  endfor
endfunction
