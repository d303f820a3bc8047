#ifndef JAC_SYSRECORD_H
#define JAC_SYSRECORD_H
#include <time.h>
// What time() answers while nonzero; the real clock otherwise.
extern time_t fakeclock;
// Each pthread_create a plug-in asks for, while failthreads makes every one
// fail; and each getenv of JACMEX_THREADS.
extern int threadsasked, threadsettingread;
extern bool failthreads;
#endif
