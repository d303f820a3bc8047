#include "host/gateway.h"

// The host reads this when it loads a plug-in: built for release 2018b, array
// interface 7.3 (64-bit sizes and indices). The release word stays 2018b
// although jacmex_build asks mex for the API of R2017b (-largeArrayDims,
// -R2017b): it is the value every plug-in of ours has always exported, so a
// file says the same whichever build made it, and callers that read it keep
// working. What selects the API is the interface word, 7.3, which both flags
// give. Where mex links its own export (a root with
// extern/version/cpp_mexapi_version.cpp), jacmex_build leaves this file out
// and the plug-ins carry the building release's values.
JAC_EXPORT void mexfilerequiredapiversion(uint32_t *release, uint32_t *interface)
{
    *release = 0x2018b;
    *interface = 0x07300000;
}
