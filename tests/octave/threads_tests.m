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
%!   for text = {"65", "100", "99999999999999999999"}  % a setting above the cap reads as the cap
%!     setenv ("JACMEX_THREADS", text{1});
%!     assert (jacmex_threads (), 64);
%!   end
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

%!function same (C, C1)
%!  assert (isequal (C, C1) && nnz (C) == nnz (C1) && nzmax (C) == nzmax (C1));
%!  [~, ~, s] = find (C); [~, ~, s1] = find (C1);
%!  assert (isequal (typecast (s, "uint64"), typecast (s1, "uint64")));
%!endfunction

%!test
%! % 4e5 entries, work enough for up to four threads. A times X of 20
%! % columns (most columns laid down directly) and A times a vector value
%! % (most columns summed), in either order of X's elements; X times a full
%! % and a sparse B.
%! old = jacmex_threads ();
%! unwind_protect
%!   rand ("seed", 27);
%!   m = 2000; n = 80000;
%!   J = sprand (m, n, 5 / m);
%!   v = rand (m, 1); v(1:7:end) = 0;
%!   x = rand (20, 1); x(3) = -0;
%!   A = sprand (50, 100, 0.05); A1 = sprand (m, m, 5 / m);
%!   L = sprand (m, 300, 0.6);                 % long columns, whose positions jac_rows sorts
%!   Ls = repmat ({L(1:100, :)}, 1, 20);       % interleaved, their long columns sorted by jac_stack
%!   q = randi ([0 m], 1, 2 * m); perm = randperm (m);
%!   B = rand (20, 3); B(2, :) = 0; Bs = sprand (100, 30, 0.1);
%!   J2 = sprand (m, n, 4 / m); [i, j, s] = find (J); J3 = sparse (i, j, -s, m, n);
%!   run = @() {jac_rowscale(v, J), jac_matvec(J, x), jac_transpose(J, 40), jac_lmatmul(A, J), jac_lmatmul(A1, J), ...
%!              jac_rows(J, 2:m-1), jac_rows(J, perm), jac_rows(J, q), jac_rows(L, q), ...
%!              jac_matmul(A, J), jac_matmul(A1, J), jac_rmatmul(J, B), jac_rmatmul(J, Bs), ...
%!              jac_sum(J, J2), jac_sum(J, J3), jac_sum(J, J2, v, sparse(v > 0.5)), ...
%!              jac_stack([m m], J, J2), jac_stack([1 1 1], J, [], J2), jac_stack([4 2 1], J, J2(1:m/2, :), []), ...
%!              jac_stack(ones(1, 20), Ls{:})};
%!   jacmex_threads (1);
%!   one = run ();
%!   for t = [2 4 7]
%!     jacmex_threads (t);
%!     out = run ();
%!     cellfun (@same, out, one);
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
%!     jac_transpose (J, 40);
%!     jac_lmatmul (speye (100), J);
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

%!test
%! % Ctrl-C: a native call notices the interrupt within the call, stops its
%! % threads and ends with Octave's interrupt (never a refusal), keeping
%! % nothing. A child Octave interrupts itself right before the call, so the
%! % interrupt waits for the call's first question: a call that never asks
%! % runs to its end, and the work done before the question is measured in
%! % CPU time, which a busy machine does not stretch. Every plug-in on one
%! % thread, and jac_lmatmul and jac_rows on four too, whose threaded passes ask before
%! % they make their threads, so the work before the question is the same
%! % however the threads are scheduled. (A MEX call runs to its end.)
%! [~, ~, ext] = fileparts (which ("jac_lmatmul"));
%! if (strcmp (ext, ".oct"))
%!   calls = {"jac_lmatmul (A, J)", "jac_rowscale (v, J)", "jac_matvec (J, x)", "jac_transpose (J, 30)", "jac_rows (J, q)"};
%!   runs = [1 1; 1 4; 2 1; 3 1; 4 1; 5 1; 5 4];
%!   for r = 1:rows (runs)
%!     call = calls{runs(r, 1)};
%!     lines = {"rand ('seed', 1); A = sprand (300, 300, 0.5); J = sprand (300, 20000, 1 / 3);", ...
%!       "v = rand (300, 1); x = rand (20, 1); q = [300:-1:1, 1:300];", ...
%!       ["c0 = cputime (); C = " call "; whole = cputime () - c0; clear C;"], ...
%!       "before = space (); done = false;", ...
%!       "c0 = cputime ();", ...
%!       "unwind_protect", ...
%!       "  try", ...
%!       ["    kill (getpid (), 2); C = " call "; done = true;"], ...
%!       "  catch e", ...
%!       "    printf ('refused %s\\n', e.identifier);", ...
%!       "  end", ...
%!       "unwind_protect_cleanup", ...
%!       "  printf ('done %d, stopped after %.4f of %.4f s of CPU, kept %d kB\\n', done, cputime () - c0, whole, space () - before);", ...
%!       "end_unwind_protect"};
%!     [~, out] = runchild (sprintf ("JACMEX_THREADS=%d", runs(r, 2)), lines);
%!     out = [call " at " num2str(runs(r, 2)) ": " out];
%!     got = str2double (regexp (out, "done (\\S+), stopped after (\\S+) of (\\S+) s of CPU, kept (\\S+) kB", "tokens", "once"));
%!     assert (numel (got), 4, out);
%!     assert (isempty (strfind (out, "refused")), out);
%!     assert (got(1), 0, out);
%!     if (runs(r, 1) == 1)
%!       assert (got(2) < 0.2 * got(3), out);
%!     end
%!     assert (got(4) < 65536, out);
%!   end
%! end
