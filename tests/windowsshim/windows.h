/* The Windows test build finds this before the platform's windows.h. MinGW's
   C++ headers define NOMINMAX themselves, so its windows.h never shows the
   min and max macros that Microsoft's does; here they are defined as
   Microsoft's header defines them, unless the Windows flags of flags.txt
   (NOMINMAX with our marker JAC_NOMINMAX) were given, so that a source
   compiled without those flags fails here as it would with MSVC. */
#ifndef JAC_NOMINMAX
#ifndef min
#define min(a, b) (((a) < (b)) ? (a) : (b))
#endif
#ifndef max
#define max(a, b) (((a) > (b)) ? (a) : (b))
#endif
#endif
#include_next <windows.h>
