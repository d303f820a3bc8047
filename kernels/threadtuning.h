// The numbers that tune the threads, with what they were measured on. The
// threshold (leastwork), the knee (threadknee) and the range count
// (rangesper) are told to users in README.md, once; tests derive from them.
#ifndef JAC_THREADTUNING_H
#define JAC_THREADTUNING_H

#include "core/cscmatrix.h"

// The most threads any call uses.
const unsigned maxthreads = 64;

// The default thread count is the processors the process may run on, but no
// more than threadknee, the most measured: on the 15 cores here every large
// shape of the Octave benchmark still gains from 8 threads to 14 (by 1.07 to
// 1.33 times), the knee lying past what the machine can show.
const unsigned threadknee = 14;

// Threads pay from about leastwork entries of work each: creating and
// joining 13 threads takes 0.4 to 0.6 ms here, a thread scales 1e5 entries
// of a row scaling in about 0.5 ms. A call of less than twice this is one
// thread's: it reads no setting and makes no thread (the threshold).
const Index leastwork = 100000;

// A kernel cuts its columns into rangesper ranges for each of maxthreads
// threads, which claim them in turn: a thread that finishes early claims
// more while another works through a costly one.
const Index rangesper = 4;
const Index mostranges = rangesper * maxthreads;

// A kernel past the threshold asks the host whether to stop once every
// pollevery entries of its work. A question costs a function call, about a
// nanosecond; pollevery entries take 0.1 ms or more.
const Index pollevery = Index(1) << 16;

// A threaded lmatmuljac places the sorted columns of up to threadsortmost
// products on its threads where memory is exact, those past stackmerge
// through scratch of its own for each thread (threads times the most such
// products times 32 bytes, 0.13 MB a thread at most), and longer ones on the
// calling thread.
const Index threadsortmost = 4096;

#endif
