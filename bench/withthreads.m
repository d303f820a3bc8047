% WITHTHREADS  f() with JACMEX_THREADS set to threads, the setting restored after.
function t = withthreads (threads, f)
  old = getenv ("JACMEX_THREADS");
  setenv ("JACMEX_THREADS", threads);
  unwind_protect
    t = f ();
  unwind_protect_cleanup
    setenv ("JACMEX_THREADS", old);
  end_unwind_protect
endfunction
