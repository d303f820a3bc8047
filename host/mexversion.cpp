#include "host/gateway.h"

// The host reads this when it loads a plug-in: built for release 2018b, array
// interface 7.3 (64-bit sizes and indices).
JAC_EXPORT void mexfilerequiredapiversion(uint32_t *release, uint32_t *interface)
{
    *release = 0x2018b;
    *interface = 0x07300000;
}
