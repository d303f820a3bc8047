#include <string.h>

#include <algorithm>

#include "kernels/column.h"
#include "kernels/columnwise.h"
#include "kernels/kernels.h"

// What a call weighs J's entries with.
struct Weights {
    Index b, m1;
    Divider byb;
    const double *x;
    bool sparse;
    const int64_t *map;  // sparse x: the position of its entry in each row, or -1; else its stored rows
    const Index *xir;
    Index xnz;
};

// How a call finds x's factor for a block of J's rows: a dense x's element,
// a sparse x's stored entry through the position map, or by a search of its
// stored rows where the map does not pay. Fixed for a call, so that the
// weighing of an entry takes no test of it: on the typical shape (J of 1e4 by
// 1e4, 5 entries a column, x of 100), the tests took 72 instructions a column
// under callgrind with a dense x, 67 with a mapped one.
enum Lookup { densex, mappedx, searchedx };

// The position of x's factor for row block in its values: for a sparse x
// that of its stored entry, or -1 where it stores none.
template <Lookup lookup>
static inline int64_t positionat(const Weights &w, Index block)
{
    if (lookup == densex) return static_cast<int64_t>(block);
    if (lookup == mappedx) return w.map[block];
    const Index *at = std::lower_bound(w.xir, w.xir + w.xnz, block);
    return at != w.xir + w.xnz && *at == block ? at - w.xir : -1;
}

// The same, the lookup asked of w: for what is looked up once a block.
static inline int64_t positionof(const Weights &w, Index block)
{
    if (!w.sparse) return positionat<densex>(w, block);
    return w.map ? positionat<mappedx>(w, block) : positionat<searchedx>(w, block);
}

// The output row o mod b (or, with bykey, the key (row, block of x)) and the
// product of J's entry in row o with value v; false, with a key after every
// row, when x stores nothing in the block.
template <bool bykey, Lookup lookup>
static inline bool weigh(const Weights &w, Index o, double v, Index &key, double &product)
{
    Index block = quotient(w.byb, o), r = o - block * w.b;
    int64_t s = positionat<lookup>(w, block);
    if (s < 0) {
        key = ~Index(0);
        product = 0.0;
        return false;
    }
    key = bykey ? r * w.m1 + block : r;
    product = v * w.x[s];
    return true;
}

// Each column is built in the output's free capacity, which holds at least
// as many entries as the column of J. The result is the one that placing
// each entry in turn gives: one entry a row, the products of a row summed in
// J's stored order, the first stored unchanged and each later one added as
// product + running sum.
//
// A column whose rows ascend strictly (every column of an array the host
// made) meets x's blocks in ascending order, each block's rows ascending. One
// within a single block (a banded J's) is weighed in one pass: one lookup of
// x, no division an entry, nothing to sum. One that spans blocks and has
// more than shortcolumn entries (a 9-point stencil's) is weighed with a
// division only where a block begins, and its output rows, which come in an
// ascending run for each block, merged run after run, the meeting rows
// summed. Short columns that span blocks are placed by the rank of their
// output rows, skipped entries last; the ranking is stable, so the entries of
// one row stay in J's order: those of up to shortcolumn entries in any
// order, those of up to rankedcolumn where their rows ascend strictly, so
// that J's order is block order, as the sort below gives (on the typical
// shape, J of 1e5 by 1e5 with 5 entries a column and x of 316, the sort of
// the columns of 9 to 17 entries took 206 thousand mispredicted branches a
// call under callgrind and 35.7 million instructions, the ranking 132
// thousand and 33.2 million). Any other column is weighed with the key (row,
// block of x), sorted by it and summed in block order, at a cost of k log k
// for k entries whatever order they arrive in.
//
// J's rows are checked against its row count before any is used to read x:
// false at the first that is not below it. Their order within a column does
// not matter.
//
// A column of at most stackmerge entries sorts without scratch, so any
// thread may build it; longer ones are left to the calling thread, which
// alone touches scratch.

// Columns that span blocks are merged run by run up to mergedmost entries
// (through 1 KB of the stack) and mergedruns runs: a stencil's columns meet
// three blocks. Columns of more runs (a random J's) are left to the sort.
const Index mergedmost = 64;
const Index mergedruns = 3;

// True when the len rows ascend strictly.
static inline bool ascending(const Index *ir, Index len)
{
    Index descents = 0;
    for (Index j = 1; j < len; j++) descents += ir[j - 1] >= ir[j];
    return descents == 0;
}

// Weighs a column of len rows that span fewer than b rows, the last below
// J's, into ir and pr, where they lie within one block of x and ascend
// strictly, and says how many entries it gives in count; false elsewhere
// (the output then holds nothing to keep).
static bool weighblock(const Weights &w, const Index *jir, const double *jpr, Index len, Index *ir, double *pr,
                       Index &count)
{
    Index block = quotient(w.byb, jir[0]);
    if (block != quotient(w.byb, jir[len - 1])) return false;
    int64_t s = positionof(w, block);
    if (s < 0) {
        count = 0;
        return ascending(jir, len);
    }
    Index base = block * w.b, descents = 0;
    double factor = w.x[s];
    for (Index j = 0; j < len; j++) {
        descents += j && jir[j - 1] >= jir[j];
        ir[j] = jir[j] - base;
        pr[j] = jpr[j] * factor;
    }
    count = len;
    return descents == 0;
}

// Merges the ascending rows at [from, end) of ir and pr into the ascending
// rows at [0, placed), placed <= from, through key and value (room for placed
// entries): a row that meets one before it takes the later value + the
// running sum. Returns the entries now at the front.
static inline Index mergerun(Index *ir, double *pr, Index placed, Index from, Index end, Index *key, double *value)
{
    for (Index e = 0; e < placed; e++) key[e] = ir[e], value[e] = pr[e];
    Index i = 0, j = from, t = 0;  // t <= j: each entry of the run is read before its place is written
    while (i < placed && j < end) {
        Index a = key[i], c = ir[j];
        if (a < c) {
            ir[t] = a;
            pr[t++] = value[i++];
        } else if (c < a) {
            ir[t] = c;
            pr[t++] = pr[j++];
        } else {
            ir[t] = c;
            pr[t++] = pr[j++] + value[i++];
        }
    }
    for (; i < placed; i++, t++) ir[t] = key[i], pr[t] = value[i];
    for (; j < end; j++, t++) ir[t] = ir[j], pr[t] = pr[j];
    return t;
}

// Weighs a column of len <= mergedmost rows, the last below J's rows (b *
// m1), into ir and pr and says how many entries it gives in count; false
// where its rows do not ascend strictly or its output rows come in more than
// mergedruns runs (the output then holds nothing to keep).
static bool weighruns(const Weights &w, const Index *jir, const double *jpr, Index len, Index *ir, double *pr,
                      Index &count)
{
    const Index b = w.b;
    const double *x = w.x;
    Index block, base = 0, end = 0, kept = 0, runs = 1, cut[mergedruns + 1];  // the first row begins a block
    int64_t s = -1;
    for (Index j = 0; j < len; j++) {
        Index o = jir[j];
        if ((j && o <= jir[j - 1]) || o > jir[len - 1]) return false;  // so o is below J's rows
        if (o >= end) {  // a later block, whose end is at most b * m1
            block = quotient(w.byb, o);
            base = block * b;
            end = base + b;
            s = positionof(w, block);
        }
        if (s < 0) continue;
        Index r = o - base;
        if (kept && r <= ir[kept - 1]) {  // a new run of output rows
            if (runs == mergedruns) return false;
            cut[runs++] = kept;
        }
        ir[kept] = r;
        pr[kept++] = jpr[j] * x[s];
    }
    cut[runs] = kept;
    Index key[mergedmost];
    double value[mergedmost];
    Index placed = cut[1];  // the first run's end
    for (Index k = 1; k < runs; k++) placed = mergerun(ir, pr, placed, cut[k], cut[k + 1], key, value);
    count = placed;
    return true;
}

template <Lookup lookup>
static bool weighcolumns(const CscMatrix &J, const Weights &weights, CscMatrix &C, Scratch &scratch, const Parallel &parallel)
{
    Divider bym1 = makedivider(weights.m1);
    // w is the task's own copy, which each thread's copy of the task carries:
    // copied once a column, it took 13 instructions more a column.
    return columnwise(J, C, parallel, scratch.memory, stackmerge,
                      [&, w = weights](Index i, Index *ir, double *pr, Index &count) {
        Index start = J.jc[i], len = J.jc[i + 1] - start, kept = 0;
        const Index *jir = J.ir + start;
        const double *jpr = J.pr + start;
        if (len == 0) {
            count = 0;
            return true;
        }
        // Rows that ascend strictly, the last below J's, are all below it; a
        // column within one block spans fewer than b rows, one within
        // mergedruns blocks fewer than mergedruns * b.
        Index last = jir[len - 1], first = jir[0], spread = last - first;
        if (last < J.m && (spread < w.b ? weighblock(w, jir, jpr, len, ir, pr, count)
                                        : len > shortcolumn && len <= mergedmost && spread / mergedruns < w.b &&
                                              weighruns(w, jir, jpr, len, ir, pr, count)))
            return true;
        bool bad = false;
        bool rankable = len <= shortcolumn || (len <= rankedcolumn && ascending(jir, len));
        bool placed = rankable && placeshort<rankedcolumn>(len, [&](auto n) {
            constexpr int N = decltype(n)::value;
            for (int j = 0; j < N; j++) bad |= jir[j] >= J.m;
            if (bad) return;
            Index row[N];
            double product[N];
            for (int j = 0; j < N; j++) kept += weigh<false, lookup>(w, jir[j], jpr[j], row[j], product[j]);
            placeranked<N>(row, product, ir, pr);
        });
        if (bad) return false;
        if (placed) {
            Index equal = 0;
            for (Index e = 1; e < kept; e++) equal |= ir[e - 1] == ir[e];
            count = equal ? sumequal(ir, pr, kept) : kept;
            return true;
        }
        for (Index p = 0; p < len; p++) {
            if (jir[p] >= J.m) return false;
            kept += weigh<true, lookup>(w, jir[p], jpr[p], ir[kept], pr[kept]);
        }
        sortcolumn(ir, pr, kept, J.m ? J.m - 1 : 0, scratch);
        count = sumrows(ir, pr, kept, bym1);
        return true;
    });
}

bool matvecjac(const CscMatrix &J, const ConstVector &x, CscMatrix &C, const Memory &memory, const Parallel &parallel)
{
    Index b = C.m, m1 = x.m;
    int64_t *map = nullptr;
    bool wellformed = true;
    if (x.sparse && mappays(m1, J.jc[J.n])) {
        map = static_cast<int64_t *>(memory.take(memory.context, m1 * sizeof(int64_t)));
        wellformed = positionmap(map, m1, x.ir, x.jc[1]);
    }
    Weights w = {b, m1, makedivider(b ? b : 1), static_cast<const double *>(x.x), x.sparse, map, x.ir,
                 x.sparse ? x.jc[1] : 0};
    Scratch scratch = {&memory, nullptr, nullptr, 0};
    if (wellformed && !x.sparse) wellformed = weighcolumns<densex>(J, w, C, scratch, parallel);
    else if (wellformed && map) wellformed = weighcolumns<mappedx>(J, w, C, scratch, parallel);
    else if (wellformed) wellformed = weighcolumns<searchedx>(J, w, C, scratch, parallel);
    releasescratch(scratch);
    if (map) memory.give(memory.context, map);
    return wellformed;
}
