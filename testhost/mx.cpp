// libmx.so of the stand-in: arrays, the allocator, the call record and the
// checks made around every plug-in call.
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "testhost/testhost.h"

namespace {

// An entry of the registry of live blocks, keyed by address. A block with no owner must be freed
// or installed in an array before the plug-in returns, or call reports it; an owned one is
// released with its array.
struct Block {
    size_t bytes;
    mxArray *owner;  // the created array that holds it, or none for mxMalloc blocks
};

// What one plug-in call builds up. call assigns a fresh State before each run, so nothing carries
// over; there is one instance, so calls cannot nest or overlap.
struct State {
    bool active = false;
    testhost::Options options;
    int allocations = 0;
    uint64_t seed = 0, garbage = 0;  // garbage: the generator of fill patterns, from the seed
    std::map<void *, Block> blocks;  // live blocks handed out during the call
    std::vector<mxArray *> created;
    std::vector<std::string> calls, faults;
    std::string identifier, message;
    std::jmp_buf env;
} state;

// Kept apart from state and set before the plug-in runs, so that lastseed can give it whatever
// becomes of the call.
uint64_t previousseed = 0;

// Notes a broken rule and lets the call go on, so one run can gather several; the list reaches the
// test in Outcome::faults.
void fault(const std::string &what) { state.faults.push_back(what); }

// Host operations used outside a plug-in call leave no record.
void log(const std::string &entry)
{
    if (state.active) state.calls.push_back(entry);
}

std::string name(const mxArray *a) { return a ? a->label : std::string("null"); }

bool octave() { return state.options.host == testhost::Personality::Octave; }

// A step of the SplitMix64 generator: x moves on by a constant, modulo 2^64, and the result is a
// mix of the new x. Equal starting values give equal sequences, which is what makes a seed
// replayable.
uint64_t splitmix(uint64_t &x)
{
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Garbage that a kernel relying on a new block's content would trip on: bytes
// that read as index -1 (and as NaN), an index far beyond any test's rows,
// ordinary doubles (1.5, which read as an index of about 4.6e18), or zeros.
void fillgarbage(void *p, size_t bytes)
{
    static const uint64_t words[] = {~0ull, 0x7FFFFFF0ull, 0x3FF8000000000000ull, 0ull};
    // One pattern fills a whole block, so each filled block advances the generator by one step.
    uint64_t word = words[splitmix(state.garbage) % 4];
    unsigned char *b = static_cast<unsigned char *>(p);
    // Bytes go down lowest first, repeating every 8; a tail shorter than 8 gets the word's low
    // bytes. In 12 bytes of the 1.5 pattern, bytes 8 to 11 are therefore zero.
    for (size_t i = 0; i < bytes; i++) b[i] = static_cast<unsigned char>(word >> (8 * (i % 8)));
}

// Ends the call as a host ends an allocation it cannot make.
[[noreturn]] void outofmemory() { testhost_raise("", "Out of memory."); }

// Counts an allocation; true when it is the one the call was told to fail.
bool allocationfails(size_t bytes)
{
    if (!state.active) return false;
    state.allocations++;
    // The count is raised before the comparison, so failat is 1-based: with 3, two allocations
    // succeed and the third fails. A request over maxblock fails whatever the count.
    return state.allocations == state.options.failat || bytes > testhost::maxblock;
}

// Makes a block and enters it in the registry. A request of 0 bytes still gets an address of its
// own, with 0 recorded as its size.
void *newblock(size_t bytes, mxArray *owner, bool zeroed = false)
{
    void *p = std::malloc(bytes ? bytes : 1);
    if (zeroed) std::memset(p, 0, bytes);
    else fillgarbage(p, bytes);
    state.blocks[p] = Block{bytes, owner};
    return p;
}

// p must be a live block: callers ask isblock first, or take p from the registry itself.
void releaseblock(void *p)
{
    state.blocks.erase(p);
    std::free(p);
}

size_t elementsize(ClassId c)
{
    switch (c) {
    case ClassId::Double: return 8;
    case ClassId::Logical: case ClassId::Char: return 1;
    case ClassId::Single: case ClassId::Int32: return 4;
    case ClassId::Cell: return sizeof(void *);
    }
    return 8;
}

// An array with no buffers, marked as not created by the plug-in; callers attach the buffers and,
// for the plug-in's own arrays, set created.
mxArray *newarray(ClassId cls, bool sparse, Index m, Index n)
{
    mxArray *a = new mxArray_tag();
    a->cls = cls;
    a->sparse = sparse;
    a->complex = false;
    a->m = m;
    a->n = n;
    a->nzmax = 0;
    a->jc = a->ir = nullptr;
    a->pr = a->pi = nullptr;
    a->created = false;
    return a;
}

// Inputs live outside the call's registry: the plug-in may only read them.
template <class T>
T *copyof(const std::vector<T> &v)
{
    // Allocated with malloc because destroyarray gives an input's buffers to free. An empty vector
    // still yields a block of one byte.
    T *p = static_cast<T *>(std::malloc(v.size() ? v.size() * sizeof(T) : 1));
    if (!v.empty()) std::memcpy(p, v.data(), v.size() * sizeof(T));
    return p;
}

// Takes over x, which must come from malloc. The column starts and rows are not checked against
// each other or against m and n, so a test can pass malformed input.
mxArray *sparseinput(ClassId cls, Index m, Index n, const std::vector<Index> &jc,
                     const std::vector<Index> &ir, void *x)
{
    mxArray *a = newarray(cls, true, m, n);
    a->nzmax = ir.size();
    a->jc = copyof(jc);
    a->ir = copyof(ir);
    a->pr = x;
    return a;
}

// Looks up the address without reading through it, so it may be asked of a block already freed.
bool isblock(void *p) { return state.blocks.count(p) != 0; }

// The invariants of a well-formed output, and that its blocks are the ones the
// stand-in handed out, sized to the recorded capacity.
void checkoutput(const mxArray *a)
{
    if (!a) return fault("no output was stored");
    if (!a->created) return fault("the output is not an array created in this call");
    if (!a->sparse || a->cls != ClassId::Double || a->complex)
        return fault("the output is not a real sparse double matrix");
    // Comes before any read of jc or ir, since a released block must not be read.
    if (!isblock(a->jc) || !isblock(a->ir) || !isblock(a->pr))
        return fault("the output holds a block that was released or never handed out");
    // A capacity of 0 still goes with blocks of 8 bytes, as mxCreateSparse_730 makes them; a
    // capacity of 5 needs exactly 40 bytes.
    size_t cap = (a->nzmax ? a->nzmax : 1) * 8;
    if (state.blocks[a->ir].bytes != cap || state.blocks[a->pr].bytes != cap)
        fault("the output's ir or pr is not the size of its recorded capacity " + std::to_string(a->nzmax));
    if (a->jc[0] != 0) return fault("jc[0] is not 0");
    for (Index j = 0; j < a->n; j++) {
        if (a->jc[j + 1] < a->jc[j]) return fault("jc decreases at column " + std::to_string(j));
        // Bounds p by the recorded capacity before the loop below reads this column's rows.
        if (a->jc[j + 1] > a->nzmax) return fault("the count exceeds the capacity");
        for (Index p = a->jc[j]; p < a->jc[j + 1]; p++) {
            if (a->ir[p] >= a->m) return fault("row index out of range in column " + std::to_string(j));
            // The first entry of a column has no predecessor to compare with, as the entry before
            // it belongs to another column. Equal neighbours, such as rows 3 and 3, are a fault
            // too.
            if (p > a->jc[j] && a->ir[p] <= a->ir[p - 1])
                return fault("rows do not ascend strictly in column " + std::to_string(j));
        }
    }
}

// The sizes and buffers of an array as one run of bytes. call compares two of them, so a NaN left
// alone counts as unchanged, which comparing doubles would not give.
std::vector<unsigned char> snapshot(const mxArray *a)
{
    std::vector<unsigned char> s;
    auto add = [&s](const void *p, size_t bytes) {
        if (!p || !bytes) return;
        size_t at = s.size();
        s.resize(at + bytes);
        std::memcpy(s.data() + at, p, bytes);
    };
    // A sparse array is taken to its full capacity, so a write past its last entry but within the
    // capacity shows as well.
    size_t count = a->sparse ? a->nzmax : a->m * a->n;
    add(&a->m, 8);
    add(&a->n, 8);
    if (a->sparse) {
        add(a->jc, (a->n + 1) * 8);
        add(a->ir, a->nzmax * 8);
    }
    if (a->cls != ClassId::Cell) add(a->pr, count * elementsize(a->cls));
    add(a->pi, count * elementsize(a->cls));
    return s;
}

// Frees an array through the blocks it records, as a host does. A created
// array that records a block already freed would be a double free in a host.
void destroyarray(mxArray *a)
{
    for (void *p : {static_cast<void *>(a->jc), static_cast<void *>(a->ir), a->pr, a->pi}) {
        if (!p) continue;
        // Blocks in the registry go through releaseblock, so that the sweep at the end of call
        // does not free them again. An input's buffers are never in the registry and go straight
        // to free.
        if (isblock(p)) releaseblock(p);
        else if (a->created) fault("the output records a block that was already freed");
        else std::free(p);
    }
    delete a;
}

bool runguarded(testhost::MexFunction f, int nlhs, mxArray **plhs, int nrhs, const mxArray **prhs)
{
    // setjmp returns 0 when first called and 1 when testhost_raise jumps back here. The saved
    // environment holds only while this frame is alive, that is, while f runs.
    if (setjmp(state.env) != 0) return false;
    f(nlhs, plhs, nrhs, prhs);
    return true;
}

}  // namespace

namespace testhost {

mxArray *sparse(Index m, Index n, std::vector<Index> jc, std::vector<Index> ir, std::vector<double> pr)
{
    return sparseinput(ClassId::Double, m, n, jc, ir, copyof(pr));
}

mxArray *sparselogical(Index m, Index n, std::vector<Index> jc, std::vector<Index> ir,
                       std::vector<unsigned char> x)
{
    return sparseinput(ClassId::Logical, m, n, jc, ir, copyof(x));
}

mxArray *sparse(const Csc &c) { return sparse(c.m, c.n, c.jc, c.ir, c.pr); }

mxArray *dense(Index m, Index n, std::vector<double> x)
{
    mxArray *a = newarray(ClassId::Double, false, m, n);
    a->pr = copyof(x);
    return a;
}

mxArray *denselogical(Index m, Index n, std::vector<unsigned char> x)
{
    mxArray *a = newarray(ClassId::Logical, false, m, n);
    a->pr = copyof(x);
    return a;
}

mxArray *scalar(double x) { return dense(1, 1, {x}); }

// An array of any class with all its bytes zero. A sparse one has capacity 1 and, its column
// starts all being 0, no entries.
mxArray *array(ClassId cls, bool sparse, bool complex, Index m, Index n)
{
    mxArray *a = newarray(cls, sparse, m, n);
    a->complex = complex;
    size_t count = sparse ? 1 : m * n, bytes = count * elementsize(cls);
    if (sparse) {
        a->nzmax = 1;
        a->jc = static_cast<Index *>(std::calloc(n + 1, sizeof(Index)));
        a->ir = static_cast<Index *>(std::calloc(1, sizeof(Index)));
    }
    a->pr = std::calloc(bytes ? bytes : 1, 1);
    if (complex) a->pi = std::calloc(bytes ? bytes : 1, 1);
    return a;
}

// The characters are stored with no terminator, so readers go by n: "abc" is 1-by-3, and an empty
// text is 0-by-0.
mxArray *text(const std::string &s)
{
    mxArray *a = newarray(ClassId::Char, false, s.empty() ? 0 : 1, s.size());
    a->pr = copyof(std::vector<char>(s.begin(), s.end()));
    return a;
}

void destroy(mxArray *a) { destroyarray(a); }

// Copies only the jc[n] entries in use and reports the capacity apart. It trusts jc, so call uses
// it only when no fault has been noted.
Csc read(const mxArray *a)
{
    Csc c;
    c.m = a->m;
    c.n = a->n;
    c.nzmax = a->nzmax;
    c.jc.assign(a->jc, a->jc + a->n + 1);
    Index count = a->jc[a->n];
    c.ir.assign(a->ir, a->ir + count);
    const double *pr = static_cast<const double *>(a->pr);
    c.pr.assign(pr, pr + count);
    return c;
}

void record(const std::string &entry) { log(entry); }

uint64_t lastseed() { return previousseed; }

// Runs f once as a host would: snapshots the inputs, resets the state, runs f under the guard,
// checks the result, then frees what the call made. The inputs stay the caller's to destroy.
Outcome call(MexFunction f, std::vector<const mxArray *> in, const Options &options)
{
    std::vector<std::vector<unsigned char>> before;
    for (size_t i = 0; i < in.size(); i++) {
        const_cast<mxArray *>(in[i])->label = "in" + std::to_string(i);
        if (options.checks) before.push_back(snapshot(in[i]));
    }
    // There is one output slot even when nlhs is 0, as checkoutput looks at plhs[0] in any case.
    std::vector<mxArray *> plhs(options.nlhs > 1 ? options.nlhs : 1, nullptr);
    static uint64_t seeds = std::random_device()();
    const char *replay = std::getenv("TESTHOST_SEED");
    state = State();
    state.options = options;
    // TESTHOST_SEED gives every call the same seed; otherwise each call draws its own. garbage
    // moves on as blocks are filled while seed keeps the starting value for the outcome.
    state.seed = state.garbage = previousseed = replay ? std::strtoull(replay, nullptr, 10) : splitmix(seeds);
    state.active = true;
    bool returned = runguarded(f, options.nlhs, plhs.data(), static_cast<int>(in.size()), in.data());
    state.active = false;

    Outcome o;
    o.returned = returned;
    if (returned) {
        if (options.checks) checkoutput(plhs[0]);
        // Looked at only after a normal return: when an error ends the call, blocks without an
        // owner are the host's to free and are no fault.
        for (auto &b : state.blocks)
            if (!b.second.owner)
                fault("a block of " + std::to_string(b.second.bytes) + " bytes was never released");
        if (options.checks && state.faults.empty()) o.out = read(plhs[0]);
        if (!options.checks) o.out.nzmax = plhs[0]->nzmax;
        for (size_t i = 1; i < plhs.size(); i++)
            if (plhs[i]) fault("an output beyond the first was stored");
    } else {
        o.identifier = state.identifier;
        o.message = state.message;
    }
    for (size_t i = 0; i < in.size(); i++)
        if (options.checks && snapshot(in[i]) != before[i]) fault("input " + std::to_string(i) + " was changed");
    // Arrays go before the leftover blocks: freed the other way round, an array's own blocks would
    // be reported as already freed. The faults are copied after this, since destroyarray may add
    // some.
    for (mxArray *a : state.created) destroyarray(a);
    while (!state.blocks.empty()) releaseblock(state.blocks.begin()->first);  // the host frees what is left
    o.calls = state.calls;
    o.faults = state.faults;
    o.allocations = state.allocations;
    o.seed = state.seed;
    return o;
}

}  // namespace testhost

// Both texts are copied into state before the jump, which abandons the frames they may live in.
// Valid only while runguarded is running f.
extern "C" void testhost_raise(const char *identifier, const char *message)
{
    state.identifier = identifier;
    state.message = message;
    std::longjmp(state.env, 1);
}

// When true, mexCallMATLABWithObject returns 0 to the plug-in after an error call, where it would
// otherwise jump out.
extern "C" bool testhost_errorreturns(void) { return state.active && state.options.errorreturns; }

// The host operations.

mwSize mxGetM(const mxArray *a)
{
    log("mxGetM " + name(a));
    return a->m;
}

mwSize mxGetN(const mxArray *a)
{
    log("mxGetN " + name(a));
    return a->n;
}

mwIndex *mxGetJc_730(const mxArray *a)
{
    log("mxGetJc_730 " + name(a));
    // The fault does not stop the call: a full array has no column starts, so the plug-in gets
    // null.
    if (!a->sparse) fault("mxGetJc_730 on a full array");
    return a->jc;
}

mwIndex *mxGetIr_730(const mxArray *a)
{
    log("mxGetIr_730 " + name(a));
    if (!a->sparse) fault("mxGetIr_730 on a full array");
    return a->ir;
}

double *mxGetPr(const mxArray *a)
{
    log("mxGetPr " + name(a));
    if (a->cls != ClassId::Double) fault("mxGetPr on an array that is not double");
    return static_cast<double *>(a->pr);
}

mxLogical *mxGetLogicals(const mxArray *a)
{
    log("mxGetLogicals " + name(a));
    if (a->cls != ClassId::Logical) fault("mxGetLogicals on an array that is not logical");
    return static_cast<mxLogical *>(a->pr);
}

bool mxIsLogical(const mxArray *a)
{
    log("mxIsLogical " + name(a));
    return a->cls == ClassId::Logical;
}

bool mxIsSparse(const mxArray *a)
{
    log("mxIsSparse " + name(a));
    return a->sparse;
}

double mxGetScalar(const mxArray *a)
{
    log("mxGetScalar " + name(a));
    // A sparse array is empty when it stores no entry, whatever its size. Otherwise the result is
    // its first stored entry, in whichever row that lies.
    bool empty = a->sparse ? a->jc[a->n] == 0 : a->m * a->n == 0;
    if (empty) return 0.0;
    switch (a->cls) {
    case ClassId::Double: return static_cast<double *>(a->pr)[0];
    case ClassId::Logical: case ClassId::Char: return static_cast<unsigned char *>(a->pr)[0];
    case ClassId::Single: return static_cast<float *>(a->pr)[0];
    case ClassId::Int32: return static_cast<int32_t *>(a->pr)[0];
    case ClassId::Cell: return 0.0;
    }
    return 0.0;
}

bool mxIsDouble(const mxArray *a)
{
    log("mxIsDouble " + name(a));
    return a->cls == ClassId::Double;
}

bool mxIsComplex(const mxArray *a)
{
    log("mxIsComplex " + name(a));
    return a->complex;
}

// Logical and char arrays do not count as numeric.
bool mxIsNumeric(const mxArray *a)
{
    log("mxIsNumeric " + name(a));
    return a->cls == ClassId::Double || a->cls == ClassId::Single || a->cls == ClassId::Int32;
}

const char *mxGetClassName(const mxArray *a)
{
    log("mxGetClassName " + name(a));
    switch (a->cls) {
    case ClassId::Double: return "double";
    case ClassId::Logical: return "logical";
    case ClassId::Char: return "char";
    case ClassId::Single: return "single";
    case ClassId::Int32: return "int32";
    case ClassId::Cell: return "cell";
    }
    return "unknown";
}

mxArray *mxCreateSparse_730(mwSize m, mwSize n, mwSize nzmax, mxComplexity flag)
{
    log("mxCreateSparse_730 " + std::to_string(m) + " " + std::to_string(n) + " " + std::to_string(nzmax) +
        " " + std::to_string(flag));
    if (m > maxhostindex || n > maxhostindex || nzmax > maxhostindex) fault("a size beyond the host's index");
    Index cap = nzmax ? nzmax : 1;
    // Compares counts with maxblock / 8 since the product in bytes could wrap: 2^61 columns times
    // 8 is 0 in 64 bits.
    bool huge = n >= testhost::maxblock / 8 || cap > testhost::maxblock / 8;
    // The array's three blocks count as one allocation. The test comes before anything is made, so
    // a failure leaves no half-built array.
    if (allocationfails(huge ? SIZE_MAX : 0)) outofmemory();
    mxArray *a = newarray(ClassId::Double, true, m, n);
    state.created.push_back(a);
    a->created = true;
    a->label = "out";
    // For a requested capacity of 0, the Octave personality records 1 and the other records 0,
    // though the blocks have room for one entry either way.
    a->nzmax = octave() ? cap : nzmax;
    a->jc = static_cast<Index *>(newblock((n + 1) * 8, a, octave()));
    a->ir = static_cast<Index *>(newblock(cap * 8, a, octave()));
    a->pr = newblock(cap * 8, a, octave());
    if (flag != mxREAL) a->complex = true;
    return a;
}

mxArray *mxCreateString(const char *text)
{
    log(std::string("mxCreateString ") + text);
    if (allocationfails(0)) outofmemory();
    size_t len = std::strlen(text);
    mxArray *a = newarray(ClassId::Char, false, len ? 1 : 0, len);
    a->created = true;
    a->label = "str";
    a->pr = newblock(len, a);
    std::memcpy(a->pr, text, len);
    state.created.push_back(a);
    return a;
}

// Installing a block: it must be one the stand-in handed out and that no array
// holds yet. The block it replaces, if still live, is the host's to release.
template <class T>
static void install(mxArray *a, T *&field, void *block, const char *what)
{
    log(std::string(what) + " " + name(a));
    if (!a->created) return fault(std::string(what) + " on an array the plug-in did not create");
    // A block already owned is refused, even by the same array, so no block is ever released
    // through two fields.
    if (!isblock(block) || state.blocks[block].owner)
        return fault(std::string(what) + " with a block the host allocator did not hand out");
    // The owner test matters after mxRealloc has freed the old block: its address may since have
    // been handed out again as a block that is not this array's to release.
    if (field != block && isblock(field) && state.blocks[field].owner == a) releaseblock(field);
    // From here on mxFree of the block is a fault, and the block goes when its array does.
    state.blocks[block].owner = a;
    field = static_cast<T *>(block);
}

void mxSetIr_730(mxArray *a, mwIndex *ir) { install(a, a->ir, ir, "mxSetIr_730"); }

void mxSetPr(mxArray *a, double *pr) { install(a, a->pr, pr, "mxSetPr"); }

// Only records the number; checkoutput later holds it against the sizes of the installed blocks.
void mxSetNzmax_730(mxArray *a, mwSize nzmax)
{
    log("mxSetNzmax_730 " + name(a) + " " + std::to_string(nzmax));
    if (!a->created) return fault("mxSetNzmax_730 on an array the plug-in did not create");
    a->nzmax = nzmax;
}

void *mxMalloc(size_t bytes)
{
    log("mxMalloc " + std::to_string(bytes));
    if (allocationfails(bytes)) outofmemory();
    return newblock(bytes, nullptr);
}

// Always moves, so that a plug-in still using the old block is caught. An
// array that recorded the old block goes on recording it, freed, until a
// setter installs another: so does a host's.
void *mxRealloc(void *block, size_t bytes)
{
    log("mxRealloc " + std::to_string(bytes));
    if (block && !isblock(block)) fault("mxRealloc of a block the host allocator did not hand out");
    if (allocationfails(bytes)) {
        // The old block stays live and unchanged here, so the plug-in still has to deal with it;
        // under the other personality the call ends instead.
        if (octave()) return nullptr;
        outofmemory();
    }
    // Made while the old block is still live, so the two addresses differ. The new block has no
    // owner, even if an array held the old one.
    void *fresh = newblock(bytes, nullptr);
    if (!block || !isblock(block)) return fresh;
    // Growing 16 bytes to 40 copies 16 and leaves garbage in the other 24; shrinking copies only
    // what fits.
    std::memcpy(fresh, block, std::min(bytes, state.blocks[block].bytes));
    releaseblock(block);
    return fresh;
}

void mxFree(void *block)
{
    log("mxFree");
    // Freeing null is allowed and does nothing beyond the record of the call.
    if (!block) return;
    if (!isblock(block)) return fault("mxFree of a block that was released already or never handed out");
    if (state.blocks[block].owner) return fault("mxFree of a block that an array holds");
    releaseblock(block);
}
