% jacmex_threads gets and sets the plug-ins' thread setting, and a call past
% the threshold gives the same bits at any setting.

%!function restore (old)
%!  jacmex_threads (old);
%!endfunction

%!test
%! old = jacmex_threads ();
%! unwind_protect
%!   setenv ("JACMEX_THREADS", "");
%!   assert (jacmex_threads (), 0);
%!   assert (jacmex_threads (3), 0);
%!   assert (getenv ("JACMEX_THREADS"), "3");
%!   assert (jacmex_threads (100), 3);
%!   assert (jacmex_threads (), 64);
%!   assert (jacmex_threads (0), 64);
%!   assert (getenv ("JACMEX_THREADS"), "");
%!   for text = {"abc", "-2", "2.5", " 4"}
%!     setenv ("JACMEX_THREADS", text{1});
%!     assert (jacmex_threads (), 0);
%!   end
%! unwind_protect_cleanup
%!   restore (old);
%! end_unwind_protect

%!error <whole number> jacmex_threads (-1)
%!error <whole number> jacmex_threads (2.5)
%!error <whole number> jacmex_threads ([1 2])
%!error <whole number> jacmex_threads ("2")

%!test
%! % 4e5 entries: past the threshold for up to four threads.
%! old = jacmex_threads ();
%! unwind_protect
%!   rand ("seed", 27);
%!   m = 2000; n = 80000;
%!   J = sprand (m, n, 5 / m);
%!   v = rand (m, 1); v(1:7:end) = 0;
%!   x = rand (20, 1); x(3) = -0;
%!   jacmex_threads (1);
%!   C1 = jac_rowscale (v, J);
%!   M1 = jac_matvec (J, x);
%!   for t = [2 4 7]
%!     jacmex_threads (t);
%!     C = jac_rowscale (v, J);
%!     M = jac_matvec (J, x);
%!     assert (isequal (C, C1) && nnz (C) == nnz (C1) && nzmax (C) == nzmax (C1));
%!     assert (isequal (M, M1) && nnz (M) == nnz (M1) && nzmax (M) == nzmax (M1));
%!     [i, j, s] = find (M); [i1, j1, s1] = find (M1);
%!     assert (isequal (typecast (s, "uint64"), typecast (s1, "uint64")));
%!   end
%! unwind_protect_cleanup
%!   restore (old);
%! end_unwind_protect

%!test
%! % Threads live within a call: after calls, clear functions and a call
%! % again, the process has the threads it began with; a forked child calls
%! % the plug-ins too.
%! tasks = @() numel (dir ("/proc/self/task")) - 2;
%! old = jacmex_threads ();
%! unwind_protect
%!   jacmex_threads (4);
%!   J = sprand (2000, 80000, 5 / 2000);
%!   before = tasks ();
%!   for k = 1:3
%!     jac_matvec (J, ones (20, 1));
%!     clear functions;
%!     jac_rowscale (ones (2000, 1), J);
%!   end
%!   assert (tasks (), before);
%!   pid = fork ();
%!   if (pid == 0)
%!     C = jac_matvec (J, ones (20, 1));
%!     exit (double (nnz (C) == 0) + 2 * double (tasks () != 1));
%!   end
%!   [~, status] = waitpid (pid);
%!   assert (WIFEXITED (status) && WEXITSTATUS (status) == 0);
%! unwind_protect_cleanup
%!   jacmex_threads (old);
%! end_unwind_protect
