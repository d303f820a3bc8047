// How many threads a call may use: JACMEX_THREADS, read only by a call whose
// work passes the threshold, or by default the processors this process may
// run on, up to the most that still pay.
#if defined(__linux__) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE 1  // sched_getaffinity and CPU_COUNT
#endif
#if defined(_WIN32)
#include <windows.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

#include "host/gateway.h"

unsigned parsethreads(const char *text, unsigned fallback)
{
    if (!text || !*text) return fallback;
    unsigned n = 0;
    for (const char *c = text; *c; c++) {
        if (*c < '0' || *c > '9') return fallback;
        n = n * 10 + static_cast<unsigned>(*c - '0');
        if (n > maxthreads) n = maxthreads + 1;  // stays above the cap, never wraps
    }
    if (n == 0) return fallback;
    return n > maxthreads ? maxthreads : n;
}

// The processors this process may run on, at least 1.
static unsigned processors(void)
{
#if defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    unsigned n = 0;
    for (; process; process &= process - 1) n++;
    return n ? n : 1;
#elif defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<unsigned>(n) : 1;
#else
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
#endif
}

unsigned defaultthreads(void)
{
    unsigned n = processors();
    return n < threadknee ? n : threadknee;
}

// The setting as text, or NULL where none is set; msvcrt keeps a copy of the
// environment of its own, which a host's setenv need not reach, so Windows
// asks the process.
static const char *threadsetting(char *text, unsigned size)
{
#if defined(_WIN32)
    DWORD length = GetEnvironmentVariableA("JACMEX_THREADS", text, size);
    return length == 0 ? nullptr : length < size ? text : "";  // too long for a number: the default
#else
    (void)text;
    (void)size;
    return getenv("JACMEX_THREADS");
#endif
}

Parallel callparallel(Index work)
{
    if (work / leastwork < 2) return onethread;  // one thread's work: nothing read, no thread made
    char text[32];
    return Parallel{parsethreads(threadsetting(text, sizeof text), defaultthreads()), leastwork, interruptquery};
}
