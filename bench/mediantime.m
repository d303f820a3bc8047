% MEDIANTIME  The median time of reps calls of f, for the Octave benchmarks.
function t = mediantime (f, reps)
  t = zeros (reps, 1);
  for k = 1:reps
    tic; f (); t(k) = toc;
  endfor
  t = median (t);
endfunction
