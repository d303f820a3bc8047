function [status, out] = runchild (prefix, lines)
  % [status, out] = runchild (prefix, lines): runs lines, a cell of the
  % lines of a script, in a child Octave started by the shell as
  % "<prefix> octave-cli ...", with the plug-ins on its path and a function
  % space () that gives its address space in kB; gives the child's exit
  % status and its output, standard error included.
  child = tempname ();
  fid = fopen ([child ".m"], "w");
  fprintf (fid, "addpath ('%s');\n", fileparts (which ("jac_lmatmul")));
  fprintf (fid, "%s\n", ...
    "function kb = space ()", ...
    "  kb = str2double (regexp (fileread ('/proc/self/status'), 'VmSize:\\s*(\\d+)', 'tokens', 'once'){1});", ...
    "endfunction", lines{:});
  fclose (fid);
  octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
  unwind_protect
    [status, out] = system (sprintf ("%s '%s' --no-gui --norc --quiet '%s.m' 2>&1", prefix, octave, child));
  unwind_protect_cleanup
    unlink ([child ".m"]);
  end_unwind_protect
endfunction
