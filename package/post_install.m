function post_install (desc)
  % Octave reads the help of a MEX file only from a .m file beside it, so
  % each help file moves into the folder that holds the compiled plug-ins.
  names = {"jac_rowscale", "jac_transpose", "jac_matvec", "jac_lmatmul"};
  for k = 1:numel (names)
    found = dir (fullfile (desc.archprefix, "*", [names{k} ".mex"]));
    if (isempty (found))
      error ("jacmex: %s.mex was not installed", names{k});
    endif
    movefile (fullfile (desc.dir, [names{k} ".m"]), found(1).folder);
  endfor
endfunction
