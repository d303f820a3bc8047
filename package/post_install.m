function post_install (desc)
  % Each compiled plug-in's help file, which holds the plug-in's tests, moves
  % beside it; Octave calls the .oct file, whose help is the same.
  built = dir (fullfile (desc.archprefix, "*", "*.oct"));
  if (isempty (built))
    error ("jacmex: no .oct file was installed");
  endif
  for k = 1:numel (built)
    [~, name] = fileparts (built(k).name);
    helpfile = fullfile (desc.dir, [name ".m"]);
    if (! exist (helpfile, "file"))
      error ("jacmex: %s.oct was installed without its help file", name);
    endif
    movefile (helpfile, built(k).folder);
  endfor
endfunction
