// What the four gateways share: the plug-in's name, creating the output,
// raising host errors, and the host allocator as the plug-ins use it.
#ifndef JAC_GATEWAY_H
#define JAC_GATEWAY_H

#include "core/cscview.h"
#include "host/binding.h"
#include "kernels/memory.h"
#include "kernels/parallel.h"
#include "core/portable.h"

// Names the plug-in, "jac_matvec" and so on, with which each of its messages
// and error identifiers starts: every gateway gives its name first.
void nameplugin(const char *name);

// The error protocol, the same in every gateway and helper: a refusal or a
// failed allocation ends the call through the host function "error", which
// does not return (the stand-in jumps out, Octave's MEX layer rethrows, the
// native flavour throws, MATLAB unwinds). So every helper below either does
// what it says or ends the call: none returns a null or short view, and a
// gateway reads as its list of steps. Should a host ever return from
// "error", the helper aborts rather than let a kernel run on what it did not
// get.

// Creates the m-by-n real sparse output with room for nzmax entries, stores
// it as the first output at once and gives its view. Sizes the host's index
// cannot hold are refused before anything is created.
CscMatrix createoutput(mxArray *plhs[], Index m, Index n, Index nzmax);

// Raises a host error with the message through the host function "error",
// the message taken as it is.
[[noreturn]] void raiseerror(const char *message);

// Refuses the call: a host error with the identifier "jacmex:<plug-in>:<reason>"
// and the message "<plug-in>: " followed by the formatted text, passed to
// "error" as an argument of the format "%s" so that none of it is read as a
// format.
[[noreturn]] void refuse(const char *reason, const char *format, ...) JAC_PRINTF(2, 3);

// Refuses the call as malformed: what names the inputs ("J", "v or J") in
// which a kernel found stored rows that break the storage rules. A kernel
// that stopped for the host's interrupt returns false too: that call ends
// with the interrupt instead.
[[noreturn]] void malformed(const char *what);

// x as the host spells it: NaN, Inf, -Inf, or the fewest digits that read
// back as x; the same on every platform, whatever the sign of a NaN.
struct Spelled {
    char text[32];
};
Spelled spellnumber(double x);

// a * b, refused as more than the host can hold when it exceeds limit or wraps;
// what names the product and its factors, e.g. "the output's rows (columns
// of X times rows of A)".
Index checkedproduct(Index a, Index b, Index limit, const char *what);

// Refuses the call as out of memory: the host could not give bytes (SIZE_MAX:
// more than any memory holds).
[[noreturn]] void outofmemory(size_t bytes);

// A scratch block from the host allocator, ending the call with an error
// where a host gives NULL.
void *hostmalloc(size_t bytes);

// The kernels' memory for one call: scratch from mxMalloc, growth of the
// output out through resizeoutput.
Memory hostmemory(mxArray *out);

// The threads a call of work entries may use, and how it asks whether to stop.
// Below two threads' least work it is one thread, reads nothing and runs to
// its end; past it, JACMEX_THREADS says how many
// (1 to 64; a larger number is 64; unset, empty, 0 or anything but digits is
// the default, defaultthreads()). The numbers are kernels/threadtuning.h's.
Parallel callparallel(Index work);
unsigned parsethreads(const char *text, unsigned fallback);
// The processors this process may run on, but no more than threadknee.
unsigned defaultthreads(void);

// Trims the output to its count (shrinktofit), ending the call as out of
// memory where the host gives no block.
void trimoutput(mxArray *out, CscMatrix &c);

// Marks the two entry points that a plug-in exports; everything else is
// hidden. A Windows DLL that marks any symbol for export exports only those.
#if defined(JAC_NATIVE)  // an .oct file, which exports Octave's entry; the gateway stays inside it
#define JAC_EXPORT extern "C" __attribute__((visibility("hidden")))
#elif defined(_WIN32)
#define JAC_EXPORT extern "C" __declspec(dllexport)
#elif defined(__GNUC__)
#define JAC_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define JAC_EXPORT extern "C"
#endif

#endif
