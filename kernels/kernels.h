// The computational routines: plain functions on CscMatrix views and arrays.
// They know nothing of the host; where they need memory they ask the Memory
// they are given. Every kernel writes all n+1 entries of its output's jc.
//
// A sparse input made by other code may break the storage rules. A kernel
// that returns bool checks, in the pass that reads them anyway, the rules it
// would otherwise read out of bounds or give a malformed output on (column
// starts that do not decrease, rows below the row count, and rows that ascend
// strictly where it leans on their order); on the first breach it stops,
// having given back any scratch it took, and returns false. The output then
// holds nothing to read. A first column that starts past 0, which no kernel
// reads out of bounds on, is the gateways' to refuse as they read an input.
#ifndef JAC_KERNELS_H
#define JAC_KERNELS_H

#include <string.h>

#include "core/cscmatrix.h"
#include "core/portable.h"
#include "kernels/memory.h"
#include "kernels/parallel.h"

// True when column i of a starts where its column starts say and ends no
// later than the count jc[n]: the starts do not decrease. Checked as each
// column begins, so that no column fills past a capacity of the count.
inline bool columnfits(const CscMatrix &a, Index i) { return a.jc[i] <= a.jc[i + 1] && a.jc[i + 1] <= a.jc[a.n]; }

// True when row r may follow in a column whose rows must ascend strictly and
// stay below m, next being the least row it may have (one past the row before
// it, 0 for the first): one comparison, unsigned.
inline bool fits(Index r, Index next, Index m) { return r - next < m - next; }

// True when the len rows ascend strictly below m. No branch in the loop but
// its end: short columns are the common case, where a mispredicted branch
// costs more than the entries.
inline bool ascendsbelow(const Index *ir, Index len, Index m)
{
    bool bad = len && ir[len - 1] >= m;
    for (Index j = 1; j < len; j++) bad |= ir[j - 1] >= ir[j];
    return !bad;
}

// The work of a call that walks every column of its inputs: the larger of
// their entries and their columns, since a column's steps cost about what
// an entry's do where most columns hold one entry or none. Measured on the
// models' operands at the default threads: the kinetics model's product
// rule (2e5 entries, 3e5 columns) took 0.78 of its time on the 3 threads
// this gives against the 2 of its entries, its row gathers 0.85 on 4
// against 3; the flux model's calls (1.8e5 entries of 9e4 columns, one
// thread) took 1.1 to 1.5 times as long on two threads as on one, which
// their entries and columns together would have given them.
inline Index columnwork(Index entries, Index columns) { return entries > columns ? entries : columns; }

// The elements of v's first column that take part in a product: the stored
// entries of a sparse v, the elements of a dense one that compare unequal to
// zero (NaN does), the true ones of a logical one.
Index presentcount(const ConstVector &v);

// Output row r = v(r) times row r of J, or v(r) times J's single row when J
// has one row. C has room for the bound on the count: nnz(J), or
// presentcount(v) times nnz(J) when J has one row. A sparse v met by a dense
// enough J is looked up through a position map from memory. A J of many rows
// shares its columns among the threads parallel allows; one of one row runs
// on the calling thread.
bool scalerows(const ConstVector &v, const CscMatrix &J, CscMatrix &C, const Memory &memory, const Parallel &parallel);
// v (or its map) is fetched ahead of its reads where it passes this many
// bytes, which a core's cache does not hold: below, a fetch costs its
// instructions and gains nothing (on a J of 100 by 100 with 5 entries a
// column and a dense v, 20.0 thousand instructions a call without it under
// callgrind, 23.5 with).
const Index prefetchfrom = Index(512) << 10;

// Sort n (key, value) pairs by ascending unsigned key, each value moving with
// its key bit for bit. insertsort is stable and meant for short runs;
// quicksort draws a median-of-three pivot from rand() three times a pass and
// takes runs of 18 entries or more. quicksort puts every key equal to the
// pivot but one on the same side, so it stays shallow only on distinct keys,
// which its one caller guarantees.
const Index sortcutoff = 18;
void insertsort(Index *key, double *value, Index n);
void quicksort(Index *key, double *value, Index n);

// Sorts n (key, value) pairs by ascending key in place, in O(n log n)
// whatever the input, drawing nothing from rand(): for keys that are
// distinct, so that the result does not depend on how it sorts.
void keysort(Index *key, double *value, Index n);
// The same with at most depth levels of partitioning before a part goes to
// heapsort; keysort allows twice the logarithm of n.
void keysortwithin(Index *key, double *value, Index n, unsigned depth);

// Scratch blocks from the call's memory, taken only when a long column needs
// them, kept for the columns after it and released at the end of the call.
struct Scratch {
    const Memory *memory;
    Index *key;
    double *value;
    Index cap;
};
// Makes room for n entries; what the blocks held is not kept.
void takescratch(Scratch &s, Index n);
void releasescratch(Scratch &s);

// Sorts the n (key, value) pairs of one output column, keys distinct and at
// most maxkey: in one pass when they come ascending or descending; by merging
// when they make few ascending runs (through the stack, or scratch when
// long); otherwise short columns by keysort, in place, and long ones by a
// radix sort, stable and in a few linear passes, with scratch.
void sortcolumn(Index *key, double *value, Index n, Index maxkey, Scratch &s);

// Where sortcolumn changes its way. A column of fewer than insertbelow
// entries is sorted by insertion: measured on distinct keys in 2 or 4
// interleaved runs or shuffled, it takes 0.7 to 0.95 of the time of the merge
// or keysort up to 24 entries, about the same at 32, and from 48 up to twice
// as long. Below radixfrom, a column of at most n / fewruns ascending runs is
// merged, any other sorted in place by keysort: measured on shuffled distinct
// keys of about 20 bits (two or three digits), the radix sort takes 9.9 ns an
// entry against 13.1 for keysort at 1024 entries, 10.9 against 12.2 at 512
// and 18.7 against 6.1 at 128, where clearing its counts dominates; keys of
// more digits need more passes, hence the margin. A merge of at most
// stackmerge entries runs through a buffer on the stack (8 KB), a longer one
// through scratch: a size, not a measurement.
const Index insertbelow = 32;
const Index fewruns = 4;
const Index radixfrom = 1024;
const Index stackmerge = 512;
// The kernels whose threads sort columns of up to stackmerge entries, and
// leave longer ones to the calling thread, lean on this.
static_assert(radixfrom > stackmerge, "a column the workers sort takes no scratch");

// Sorts n (key, value) pairs by ascending key, stably (equal keys keep their
// order), by merging their ascending runs: a pass for each halving of the
// runs, through the stack when short and scratch when long.
void mergesort(Index *key, double *value, Index n, Scratch &s);

// Moves every row e of J, the element (e mod d, e div d) of a d-by-a matrix,
// to that element's row (e mod d)*a + e div d in the transpose, and sorts
// each column by row. C has J's column structure and room for nnz(J). The
// columns shorter than sortcutoff, which draw nothing, are shared among the
// threads parallel allows; the longer ones are sorted on the calling thread,
// in column order, so that rand() gives their pivots as on one thread.
bool transposerows(const CscMatrix &J, Index d, Index a, CscMatrix &C, const Parallel &parallel);

// True when a position map of a sparse vector's rows pays for its scratch:
// at least one lookup for every mapevery rows, and a size in bytes that does
// not wrap. Measured on the kernels alone, v of 4e6 rows with every tenth
// stored, J of 1000 columns: the map takes 5.5 ms against 9.0 for the search
// at one lookup in 32 rows, the two are even at one in 64 and the search wins
// at one in 256 (1.3 against 4.3). Fewer lookups search the stored rows.
const Index mapevery = 32;
inline bool mappays(Index rows, Index lookups) { return rows / mapevery <= lookups && rows <= maxentries; }

// Sets row q's bit in bitmap, a bit for each row; 1 where it was clear (the
// row is new to a count of distinct rows), else 0.
inline Index markrow(uint64_t *bitmap, Index q)
{
    uint64_t bit = uint64_t(1) << (q % 64);
    Index added = (bitmap[q / 64] & bit) == 0;
    bitmap[q / 64] |= bit;
    return added;
}

// Fills map[k] with the position of the stored entry in row k of a sparse
// vector's first column of m1 rows (nnz entries, rows ascending in ir), or -1
// where it stores none; false, at the first row that does not ascend or is
// not below m1.
bool positionmap(int64_t *map, Index m1, const Index *ir, Index nnz);

// The same map with entry(j) in place of the position j of each stored entry,
// all bits set where the vector stores none.
template <class Map, class Entry>
inline bool fillrowmap(Map *map, Index m1, const Index *ir, Index nnz, Entry entry)
{
    static_assert(sizeof(Map) == 8, "all bits set is every byte 0xFF");
    Index i = 0;  // the first row not yet mapped
    for (Index j = 0; j < nnz; j++) {
        if (ir[j] < i || ir[j] >= m1) return false;
        for (; i < ir[j]; i++) map[i] = Map(~uint64_t(0));
        map[ir[j]] = entry(j);
        i = ir[j] + 1;
    }
    if (i < m1) memset(map + i, 0xFF, (m1 - i) * sizeof(Map));
    return true;
}

// The derivative of A*x for the b = C.m rows of A: the entry in row o of J
// goes, times x(o div b), to row o mod b of the result; for a sparse x, rows
// it does not store are skipped (looked up in a position map from memory).
// Long columns sort with scratch from memory. The columns are shared among
// the threads parallel allows, but for those longer than stackmerge, which
// may take scratch and are left to the calling thread.
bool matvecjac(const CscMatrix &J, const ConstVector &x, CscMatrix &C, const Memory &memory, const Parallel &parallel);

// The derivative of A*X, where J lists the elements of the Na-by-Nx matrix X
// row by row and the output lists those of A*X column by column: J's row
// b + Nx*k meets A's column k and lands on rows b*Ma + r. Grows C's ir and pr
// through memory when they are full, never past the call's total of
// products. False, with nothing written past C's capacity, no memory kept and
// C never grown, when a row of J lies at or past Nx*Na, a row of A at or past
// A.m, or a column of either ends past its count.
//
// Where parallel allows more than one thread, the call counts its columns
// first, on the threads, and then places them on the threads, each in its
// span, with the output, capacity and growth steps of one thread; where
// memory is exact, with one growth step to the count in their place. The
// scratch a threaded call adds is told in kernels/lmatmul/drivers.cpp.
//
// found, where not NULL, is what lmatmulcount found of the same A and J,
// which is then not found again.
struct LMatMulFound;
bool lmatmuljac(const CscMatrix &A, const CscMatrix &J, Index nx, CscMatrix &C, const Memory &memory,
                const Parallel &parallel, const LMatMulFound *found = nullptr);

// The work of a call for choosing its threads: J's entries times the mean
// entries of A's columns, about its products, found without a pass.
Index lmatmulwork(const CscMatrix &A, const CscMatrix &J);

// Where lmatmuljac sums a column through a dense accumulator, a sum and a
// bit for each output row, the bits read in order for the distinct rows
// sorted: at most sumevery output rows for each of the column's products.
// Measured on the kernel alone, Nx = 1, columns of 9 to 320 products: summing
// takes 0.25 to 0.8 of the time of sorting and merging them at 10 to 62 rows
// a product, 0.7 to 0.85 at 200 to 640 rows for columns of 32 to 320, and
// from 1.3 times as long at 111 rows for 9 products and 1.4 at 2000 for 50,
// where reading the bits dominates. The accumulator takes rows * 8 bytes of
// sums and rows / 8 of bits once a call, for outputs of up to summost rows
// (36 MB): a bound on scratch, not a measurement.
const Index sumevery = 64;
const Index summost = Index(1) << 22;
inline bool summingpays(Index rows, Index products) { return rows <= summost && rows / sumevery <= products; }

// The number of entries lmatmuljac gives for an output of rows rows, found
// with a bit for each of the rows from memory where that pays (as for a position
// map: a product for every 32 rows) and there are from countfrom to 2^31
// products; false, with nothing taken, elsewhere. Below countfrom, growing
// and trimming a small output costs less than the count's pass: measured in
// Octave with A of 10 by 10 and 3 entries a column, a call of 1.8e3 or 9e3
// products takes 0.9 or 0.8 of its time with the count, 1.1 to 1.5 at 1.3e4
// and 1.6 at 1.8e5. False too, with nothing taken, on the rows lmatmuljac
// refuses, and, having given back what it took, where parallel's interrupt
// says stop (asked as lmatmuljac asks it).
// Where found is not NULL, it says what the count found on its way, for the
// lmatmuljac on the same A and J that follows: a pass over A or J less each.
const Index countfrom = 10000;
const Index countmost = Index(1) << 31;
struct LMatMulFound {
    bool counted;      // products holds the call's total of products, every row of J checked
    Index products;
    bool rowschecked;  // A's rows are each below A.m, its columns within its count
    bool ascends;      // and they ascend strictly in every column
};
bool lmatmulcount(const CscMatrix &A, const CscMatrix &J, Index nx, Index rows, const Memory &memory,
                  const Parallel &parallel, Index &count, LMatMulFound *found = nullptr);

#endif
