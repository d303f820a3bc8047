// The plug-in tests supply time(), srand() and rand(), so that the call
// record shows when a plug-in reseeds the generator and draws from it, and a
// test can choose the clock.
#include <dlfcn.h>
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
