#ifndef JAC_SYSRECORD_H
#define JAC_SYSRECORD_H
#include <time.h>
// What time() answers while nonzero; the real clock otherwise.
extern time_t fakeclock;
#endif
