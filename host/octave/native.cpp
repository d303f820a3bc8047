// The host operations of the plug-ins supplied on top of Octave's own C++
// arrays, so that an .oct file runs the very gateway and kernels of the MEX
// plug-in: inputs are read in place from the octave_values (no copy), the
// output's arrays come from the allocator that Octave's Sparse<double> frees
// and are handed to it without a copy, and a refusal raises Octave's error.
// Every block a call takes is recorded and freed when the call ends, unless
// the output took it: error() throws, and nothing may be left behind.
//
// Octave's headers name their own mxArray and a signed mwSize, so our
// declarations (hostapi/mexapi.h, host/binding.h) are included in the mode for
// a binding on a host's own types, and this file defines every operation on
// mxArray_tag, which is what an array of ours is in an .oct file; the
// compiler checks each definition against its declaration.
#include "host/octave/native.h"

#include <stdint.h>
#include <string.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <octave/oct.h>

#include "core/cscmatrix.h"
#include "host/binding.h"

static_assert(sizeof(octave_idx_type) == 8, "the plug-ins need an Octave built with 64-bit indices (--enable-64)");

// An array as the gateway sees it: an input, kept in the one form its class
// gives (sharing Octave's data), or an array the call made. Only that form
// is made: an Octave array, even an empty one, allocates its
// dimensions, and all four made for every array took 12 allocations a call
// (with the one reserve of callplugin's records, 1000 jac_rowscale calls on
// a 100-by-100 J took 23.0 against 26.8 thousand instructions a call under
// callgrind).
struct mxArray_tag {
    const octave_value *value = nullptr;  // an input
    std::unique_ptr<SparseMatrix> sparse;
    std::unique_ptr<SparseBoolMatrix> sparselogical;
    std::unique_ptr<NDArray> dense;
    std::unique_ptr<boolNDArray> denselogical;
    bool held = false;  // one of the four above holds the input's data
    std::string classname;
    Index m = 0, n = 0, nzmax = 0;  // an output
    Index *jc = nullptr, *ir = nullptr;
    double *pr = nullptr;
    std::string text;  // a string
};

namespace {

// What one call took: blocks by size, and the arrays it made.
struct Call {
    std::vector<std::pair<void *, size_t>> blocks;
    std::vector<std::unique_ptr<mxArray_tag>> arrays;
    ~Call()
    {
        for (auto &b : blocks) ::operator delete(b.first);
    }
};

Call *current = nullptr;

// A large block asks for huge pages over the 2 MB-aligned span it covers: an
// output is fresh memory, and its first writes into 4 KB pages, a fault
// each, took most of a large call. Measured on the row scaling kernel alone
// at one thread, J of 1e6 by 1e6 with 5 entries a column (an output of 80
// MB): 38 to 43 ms with huge pages against 69 to 76 without. A hint only:
// where the system gives none, nothing changes.
static void askhugepages(void *block, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t huge = uintptr_t(1) << 21;
    uintptr_t at = reinterpret_cast<uintptr_t>(block);
    uintptr_t from = (at + huge - 1) & ~(huge - 1), to = (at + bytes) & ~(huge - 1);
    if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

// Blocks come from the allocator that Sparse<double> returns them to. The
// record makes room for a block before the block is taken, so that no block
// is ever taken that the record could not hold: either failing gives NULL.
void *takeblock(size_t bytes)
{
    std::vector<std::pair<void *, size_t>> &record = current->blocks;
    if (record.size() == record.capacity()) {
        try {
            record.reserve(2 * record.size() + 8);
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
    }
    void *p = ::operator new(bytes ? bytes : 1, std::nothrow);
    if (p) record.push_back({p, bytes});  // within its capacity: cannot fail
    if (p && bytes >= (size_t(4) << 20)) askhugepages(p, bytes);
    return p;
}

std::pair<void *, size_t> *findblock(void *p)
{
    for (auto &b : current->blocks)
        if (b.first == p) return &b;
    return nullptr;
}

// Takes p off the call's record, leaving the block to whoever owns it now;
// false where the call did not take it.
bool forgetblock(void *p)
{
    std::pair<void *, size_t> *b = findblock(p);
    if (b) current->blocks.erase(current->blocks.begin() + (b - current->blocks.data()));
    return b != nullptr;
}

void giveblock(void *p)
{
    if (forgetblock(p)) ::operator delete(p);
}

// The input's data in the form asked for, shared with Octave's own array:
// only the const accessors are used, which never copy.
void hold(mxArray_tag *a)
{
    if (a->held) return;
    const octave_value &v = *a->value;
    if (v.issparse() && v.islogical())
        a->sparselogical = std::make_unique<SparseBoolMatrix>(v.sparse_bool_matrix_value());
    else if (v.issparse()) a->sparse = std::make_unique<SparseMatrix>(v.sparse_matrix_value());
    else if (v.islogical()) a->denselogical = std::make_unique<boolNDArray>(v.bool_array_value());
    else a->dense = std::make_unique<NDArray>(v.array_value());
    a->held = true;
}

// The array as const, whose accessors are the ones that never copy.
template <class T>
const T &asconst(const T &array)
{
    return array;
}

template <class T>
T *writable(const T *p)
{
    return const_cast<T *>(p);  // the gateway reads inputs only
}

// An index array of a sparse input, double or logical: get's answer for it.
template <class Get>
Index *indexarray(const mxArray_tag *a, Get get)
{
    hold(const_cast<mxArray_tag *>(a));
    const octave_idx_type *p = a->sparselogical ? get(asconst(*a->sparselogical))
                               : a->sparse      ? get(asconst(*a->sparse))
                                                : nullptr;  // not a sparse array
    return reinterpret_cast<Index *>(writable(p));
}

Index columnsof(const octave_value &v)
{
    dim_vector d = v.dims();
    Index n = 1;
    for (int k = 1; k < d.ndims(); k++) n *= static_cast<Index>(d(k));
    return n;
}

}  // namespace

extern "C" {

uint64_t mxGetM(const mxArray_tag *a) { return a->value ? static_cast<Index>(a->value->rows()) : a->m; }

uint64_t mxGetN(const mxArray_tag *a) { return a->value ? columnsof(*a->value) : a->n; }

uint64_t *mxGetJc_730(const mxArray_tag *a)
{
    return a->value ? indexarray(a, [](const auto &s) { return s.cidx(); }) : a->jc;
}

uint64_t *mxGetIr_730(const mxArray_tag *a)
{
    return a->value ? indexarray(a, [](const auto &s) { return s.ridx(); }) : a->ir;
}

double *mxGetPr(const mxArray_tag *a)
{
    if (!a->value) return a->pr;
    hold(const_cast<mxArray_tag *>(a));
    if (a->sparse) return writable(asconst(*a->sparse).data());
    return a->dense ? writable(asconst(*a->dense).data()) : nullptr;  // null: not a double array
}

unsigned char *mxGetLogicals(const mxArray_tag *a)
{
    static_assert(sizeof(bool) == 1, "a logical element is one byte");
    hold(const_cast<mxArray_tag *>(a));
    const bool *x = a->sparselogical  ? asconst(*a->sparselogical).data()
                    : a->denselogical ? asconst(*a->denselogical).data()
                                      : nullptr;  // not a logical array
    return reinterpret_cast<unsigned char *>(writable(x));
}

bool mxIsLogical(const mxArray_tag *a) { return a->value && a->value->islogical(); }
bool mxIsSparse(const mxArray_tag *a) { return a->value ? a->value->issparse() : true; }
bool mxIsDouble(const mxArray_tag *a) { return a->value ? a->value->is_double_type() : true; }
bool mxIsComplex(const mxArray_tag *a) { return a->value && a->value->iscomplex(); }
bool mxIsNumeric(const mxArray_tag *a) { return a->value && a->value->isnumeric(); }
double mxGetScalar(const mxArray_tag *a) { return a->value->double_value(); }

const char *mxGetClassName(const mxArray_tag *a)
{
    mxArray_tag *w = const_cast<mxArray_tag *>(a);
    if (w->classname.empty()) w->classname = a->value->class_name();
    return w->classname.c_str();
}

mxArray_tag *mxCreateString(const char *text)
{
    current->arrays.push_back(std::make_unique<mxArray_tag>());
    current->arrays.back()->text = text;
    return current->arrays.back().get();
}

void mxSetIr_730(mxArray_tag *a, uint64_t *ir) { a->ir = ir; }
void mxSetPr(mxArray_tag *a, double *pr) { a->pr = pr; }
void mxSetNzmax_730(mxArray_tag *a, uint64_t nzmax) { a->nzmax = nzmax; }

void *mxMalloc(size_t bytes) { return takeblock(bytes); }

// A block of the same size stays where it is (the trim of a full output
// copies nothing); any other moves to a new block. These blocks are never
// reallocated in place: Octave frees them as blocks of their recorded size.
void *mxRealloc(void *block, size_t bytes)
{
    std::pair<void *, size_t> *old = block ? findblock(block) : nullptr;
    if (block && !old) error_with_id("jacmex:internal", "jacmex: mxRealloc of a block this call did not take.");
    if (old && old->second == bytes) return block;
    size_t keep = old ? (old->second < bytes ? old->second : bytes) : 0;
    void *fresh = takeblock(bytes);
    if (!fresh) return nullptr;
    if (keep) memcpy(fresh, block, keep);
    if (old) giveblock(block);
    return fresh;
}

void mxFree(void *block) { giveblock(block); }

// "error" with the message alone, or with an identifier, "%s" and the message.
int mexCallMATLABWithObject(int, mxArray_tag *[], int nrhs, mxArray_tag *prhs[], const char *)
{
    if (nrhs >= 3) error_with_id(prhs[0]->text.c_str(), "%s", prhs[2]->text.c_str());
    error("%s", nrhs ? prhs[0]->text.c_str() : "");
}

// The output with room for nzmax entries (at least 1, as Octave records),
// its jc of n + 1 entries; NULL, having freed what it took, where memory
// runs out. Nothing is zero-filled.
mxArray_tag *trycreatesparse(Index m, Index n, Index nzmax)
{
    Index cap = nzmax ? nzmax : 1;
    if (n >= maxentries) return nullptr;
    void *jc = takeblock((n + 1) * sizeof(Index));
    void *ir = jc ? takeblock(cap * sizeof(Index)) : nullptr;
    void *pr = ir ? takeblock(cap * sizeof(double)) : nullptr;
    if (!pr) {
        giveblock(ir);
        giveblock(jc);
        return nullptr;
    }
    current->arrays.push_back(std::make_unique<mxArray_tag>());
    mxArray_tag *a = current->arrays.back().get();
    a->m = m;
    a->n = n;
    a->nzmax = cap;
    a->jc = static_cast<Index *>(jc);
    a->ir = static_cast<Index *>(ir);
    a->pr = static_cast<double *>(pr);
    return a;
}

void *trymalloc(size_t bytes) { return takeblock(bytes); }

bool exactoutputs(void) { return true; }

// Octave's own check, which throws its interrupt (or what another signal
// calls for), is run here, on the calling thread between a kernel's steps,
// and what it threw kept until the kernel has stopped every thread and
// returned: nothing is thrown through a kernel.
static std::exception_ptr interrupt;

static bool stoprequested(void)
{
    try {
        octave_quit();
    } catch (...) {
        interrupt = std::current_exception();
    }
    return interrupt != nullptr;
}

bool (*const interruptquery)(void) = stoprequested;

void endifinterrupted(void)
{
    if (!interrupt) return;
    std::exception_ptr e = interrupt;
    interrupt = nullptr;
    std::rethrow_exception(e);
}
}

// Hands the output's blocks to a Sparse<double>, which owns them from then on.
static octave_value tooctave(mxArray_tag *out)
{
    Sparse<double> s(dim_vector(static_cast<octave_idx_type>(out->m), static_cast<octave_idx_type>(out->n)),
                     static_cast<octave_idx_type>(out->nzmax), out->pr, reinterpret_cast<octave_idx_type *>(out->ir),
                     reinterpret_cast<octave_idx_type *>(out->jc));
    for (void *p : {static_cast<void *>(out->jc), static_cast<void *>(out->ir), static_cast<void *>(out->pr)})
        forgetblock(p);
    return octave_value(SparseMatrix(s));
}

octave_value_list callplugin(MexFunction *plugin, const octave_value_list &args)
{
    Call call;
    struct Reset {
        ~Reset() { current = nullptr; }
    } reset;
    current = &call;
    interrupt = nullptr;
    std::vector<const mxArray_tag *> in;
    in.reserve(args.length());
    call.arrays.reserve(args.length() + 2);  // the inputs, the output and a message: one block
    for (int k = 0; k < args.length(); k++) {
        call.arrays.push_back(std::make_unique<mxArray_tag>());
        call.arrays.back()->value = &args(k);
        in.push_back(call.arrays.back().get());
    }
    mxArray_tag *plhs[1] = {nullptr};
    plugin(1, plhs, static_cast<int>(in.size()), in.data());
    if (!plhs[0]) return octave_value_list();
    return octave_value_list(tooctave(plhs[0]));
}
