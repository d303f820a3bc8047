// The plug-in tests supply time(), srand() and rand(), so that the call
// record shows when a plug-in reseeds the generator and draws from it, and a
// test can choose the clock; and pthread_create and getenv, so that a test
// sees the threads a call asks for (and can refuse them) and whether it reads
// its thread setting.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

#include "sysrecord.h"
#include "testhost/testhost.h"

time_t fakeclock = 0;

extern "C" time_t time(time_t *t)
{
    testhost::record("time");
    typedef time_t (*Time)(time_t *);
    static Time real = reinterpret_cast<Time>(dlsym(RTLD_NEXT, "time"));
    time_t now = fakeclock ? fakeclock : real(nullptr);
    if (t) *t = now;
    return now;
}

extern "C" void srand(unsigned seed)
{
    testhost::record("srand");
    typedef void (*Srand)(unsigned);
    static Srand real = reinterpret_cast<Srand>(dlsym(RTLD_NEXT, "srand"));
    real(seed);
}

extern "C" int rand()
{
    testhost::record("rand");
    typedef int (*Rand)();
    static Rand real = reinterpret_cast<Rand>(dlsym(RTLD_NEXT, "rand"));
    return real();
}

int threadsasked = 0, threadsettingread = 0;
bool failthreads = false;

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
    threadsasked++;
    if (failthreads) return EAGAIN;
    typedef int (*Create)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return real(thread, attr, start, arg);
}

extern "C" char *getenv(const char *name)
{
    if (strcmp(name, "JACMEX_THREADS") == 0) threadsettingread++;
    typedef char *(*Getenv)(const char *);
    static Getenv real = reinterpret_cast<Getenv>(dlsym(RTLD_NEXT, "getenv"));
    return real(name);
}
