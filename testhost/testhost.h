// The host stand-in: our own libmx.so and libmex.so, with the contracts the
// plug-ins rely on, plus what a test bench needs: a record of every host call,
// garbage in every new block, a registry of the blocks it handed out, and a
// check of each output.
#ifndef JAC_TESTHOST_H
#define JAC_TESTHOST_H

#include <string>
#include <vector>

#include "core/cscmatrix.h"
#include "hostapi/mexapi.h"

enum class ClassId { Double, Logical, Char, Single, Int32, Cell };

struct mxArray_tag {
    ClassId cls;
    bool sparse;
    bool complex;
    Index m, n, nzmax;
    Index *jc, *ir;      // sparse only
    void *pr;            // doubles, bytes, floats or ints by class
    void *pi;            // imaginary parts, complex only
    std::string label;   // how the call record names it
    bool created;        // created by the plug-in during the current call
};

namespace testhost {

// Arrays as the host hands them to a plug-in. Values are stored as given,
// explicit zeros, -0.0, NaN and infinities included.
mxArray *sparse(Index m, Index n, std::vector<Index> jc, std::vector<Index> ir, std::vector<double> pr);
mxArray *sparselogical(Index m, Index n, std::vector<Index> jc, std::vector<Index> ir,
                       std::vector<unsigned char> x);
mxArray *dense(Index m, Index n, std::vector<double> x);
mxArray *denselogical(Index m, Index n, std::vector<unsigned char> x);
mxArray *scalar(double x);
// Any other kind, for refusals: every element zero, a sparse one without entries.
mxArray *array(ClassId cls, bool sparse, bool complex, Index m, Index n);
mxArray *text(const std::string &s);
void destroy(mxArray *a);

// A sparse matrix read back: m, n, recorded capacity, jc, and count entries.
struct Csc {
    Index m = 0, n = 0, nzmax = 0;
    std::vector<Index> jc, ir;
    std::vector<double> pr;
};
Csc read(const mxArray *a);
mxArray *sparse(const Csc &c);

// Which host the stand-in behaves like. Both end a call that raises "error"
// without returning and then free every array the call created through the
// blocks it records. MATLAB: a failed allocation ends the call. Octave:
// blocks of a new sparse array are zero-filled, a capacity of 0 is recorded
// as 1, and mxRealloc gives NULL on failure, keeping the old block.
enum class Personality { Matlab, Octave };

struct Options {
    Personality host = Personality::Matlab;
    int failat = 0;      // this allocation of the call fails, counting from 1; 0: none does
    int nlhs = 1;
    bool checks = true;  // benchmarks leave out the checks that copy and walk inputs and output
    bool errorreturns = false;  // "error" returns to the plug-in, as no host does: the plug-in must stop there
};

// What one plug-in call did.
struct Outcome {
    bool returned = false;                // false: the call raised an error
    std::string identifier, message;      // the error's identifier and text
    Csc out;                              // the output, when it returned
    std::vector<std::string> calls;       // every host call, in order
    std::vector<std::string> faults;      // contract breaches the stand-in saw
    int allocations = 0;                  // creations, mxMalloc and mxRealloc calls
    uint64_t seed = 0;                    // chose the garbage that new blocks were filled with
};

// A plug-in's entry point, with the C linkage it is defined with.
extern "C" typedef void MexFunctionType(int, mxArray *[], int, const mxArray *[]);
typedef MexFunctionType *MexFunction;

// Runs one call as the host does: inputs labelled in0, in1, ...; the output
// checked, read back and released; every block accounted for. New blocks hold
// garbage of a kind chosen from the call's seed: bytes that read as a
// negative index, as a large index, as ordinary doubles, or zeros. The seed
// is random unless TESTHOST_SEED is set, which replays one.
Outcome call(MexFunction f, std::vector<const mxArray *> in, const Options &options = Options());

// The seed of the most recent call, for a failing test to print.
uint64_t lastseed();

// The largest block the stand-in hands out; a larger request ends the call
// with an out-of-memory error, as a host does.
const size_t maxblock = size_t(1) << 30;

// Adds an entry to the current call's record (for interposed system calls).
void record(const std::string &entry);

}  // namespace testhost

// Used by libmex to end the current call with an error, as the host does,
// and to ask whether this call's "error" returns instead.
extern "C" [[noreturn]] void testhost_raise(const char *identifier, const char *message);
extern "C" bool testhost_errorreturns(void);

#endif
