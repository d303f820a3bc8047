#include <string.h>

#include <algorithm>

#include "kernels/kernels.h"
#include "kernels/column.h"

// Which way a column of J is placed, in the order lmatmuljac tries them
// (times on the kernel alone, bench/kernelbench, measured when each way came
// in):
//
// | column of J                        | placed by                        | measured                              |
// |------------------------------------|----------------------------------|---------------------------------------|
// | one entry, A's rows ascending      | placesingle: A's column scaled,  | tridiagonal A times an identity J:    |
// |                                    | appended                         | 9.5 ms against 15 one at a time       |
// | fewer than sortfrom products, or   | placeeach: each product at its   | at 4 products 14.6 against 18.9 ns a  |
// | more than can be counted or held   | place among those placed         | product sorted (see sortfrom)         |
// | up to 64 entries, each in a block  | placesorted, direct: laid down   | the typical shape (5 entries, Nx =    |
// | of its own, A's rows ascending     | in block order, nothing sorted   | 1000): 17 against 31 ms keyed         |
// | any other                          | placesorted, keyed: keys (row,   | at 16 products 9.5 to 16.3 against    |
// |                                    | entry), sortcolumn, rows summed  | 14.6 to 24.8 ns a product one by one  |
// | output rows times entries past     | placesorted, by row alone:       | 1.2e5 products in one column: 1.1 ms, |
// | 2^64                               | stable mergesort, rows summed    | as 1.2 ms below that limit            |
//
// placesummed goes before placesorted where summingpays: a column of at
// least sortfrom products and at most sumevery output rows for each (A of
// 1000 rows, 10 a column, times a J of 1000 rows, 5 a column: 34 against 108
// ms sorted and merged).
//
// Before any column, lmatmulcount, where the gateway asks for it (a host whose
// trim is a copy), finds the output's count with a marker of its rows from
// countfrom to 2^31 products, so that the output is made at its count and
// never grows: the typical shape in Octave's native flavour, 1.38 to 0.99 s.

// Columns with fewer products than this are placed one product at a time.
// Measured on the kernel alone, A of 1000 by 1000 with 2 to 8 entries a
// column, J of 20000 columns with 2 to 16: at 16 products a column, sorting
// takes 9.5 to 16.3 ns a product against 14.6 to 24.8 one at a time; at 8
// the two are even or sorting wins (9.6 against 14.3); at 4 placing one at a
// time wins (14.6 against 18.9).
static const Index sortfrom = 8;

// What every column of a call reads and none writes.
struct LMatMulShared {
    CscMatrix A, J;
    Index rows;     // the output's
    Index nx;       // columns of X: J's row w is element (w div nx, w mod nx)
    Divider bynx;
    Index jrows;    // J's rows lie below this: nx*Na, or J.m where that is less
    bool aascends;  // A's rows ascend strictly in every column
    bool counted;   // products holds the call's total
    Index products; // the call's total of products, which bounds the output's count
    const Memory *memory;
};

// What a range of columns owns: the output it fills, the count placed so far,
// and its scratch.
struct LMatMulOwned {
    CscMatrix &C;
    Index t;
    Scratch productscratch;  // a column's products, where they outnumber the free capacity
    Scratch sortscratch;     // the column sort's
    double *sum;             // the accumulator's running sum of each output row
    uint64_t *present;       // and a bit for each row the column has reached, all clear between columns
    bool spanned;            // C.jc holds every column's place: a column fills its span, takes no scratch
};

// Scales the capacity plus one by (NJ + 1)/(i + 1): a large step early on,
// a step close to the columns' average late. It never passes the call's
// total of products (found by mayplace before a column that may need a
// step), which bounds the count: the rule extrapolates from the
// columns done and would otherwise ask, in column 0, for NJ + 1 times what
// fits. A step is taken only when an entry is about to be placed, so both
// the rule and the total gain at least one. Where the product would wrap,
// the rule asks for the largest Index, which no memory can give: the call
// ends there unless the total is smaller.
static void grow(const LMatMulShared &shared, LMatMulOwned &owned, Index i)
{
    CscMatrix &C = owned.C;
    Index next;
    if (multiplywraps(C.nzmax + 1, C.n + 1, &next)) next = ~Index(0);
    else next /= i + 1;
    shared.memory->grow(shared.memory->context, C, next < shared.products ? next : shared.products);
}

// The bound on J's rows: a row at or past Nx*Na (J's row count when that is
// a whole multiple of Na) would name a column of A past the last.
static Index rowsofj(const CscMatrix &A, const CscMatrix &J, Index nx)
{
    Index rows;  // where nx*Na wraps, k = w div nx stays below Na for every w
    if (multiplywraps(nx, A.n, &rows) || rows > J.m) rows = J.m;
    return rows;
}

// The products of the whole call, J's entries each times the length of the
// column of A it meets: at least the output's count. It saturates at the
// largest Index where the sum would wrap. False when a row of J lies at or
// past the bound of rowsofj. It reads J's entries as one run, whatever its
// column starts.
static bool countproducts(const CscMatrix &A, const CscMatrix &J, Index nx, const Divider &bynx, Index &products)
{
    Index rows = rowsofj(A, J, nx);
    products = 0;
    for (Index p = 0; p < J.jc[J.n]; p++) {
        if (J.ir[p] >= rows) return false;
        Index k = quotient(bynx, J.ir[p]);
        if (addwraps(products, A.jc[k + 1] - A.jc[k], &products)) products = ~Index(0);
    }
    return true;
}

// Whether the rows of every column of A ascend strictly, in ascends; false
// when a row lies at or past A.m, whose products would land past the output's
// rows, or a column ends past A's count.
static bool checkrows(const CscMatrix &A, bool &ascends)
{
    ascends = true;
    for (Index k = 0; k < A.n; k++) {
        if (!columnfits(A, k)) return false;
        for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
            if (A.ir[s] >= A.m) return false;
            ascends &= s == A.jc[k] || A.ir[s - 1] < A.ir[s];
        }
    }
    return true;
}

// J's row w is element (k, b) of X, k = w div Nx and b = w mod Nx: it meets
// A's column k and lands on the output rows b*Ma + r.
static inline Index blockof(const Divider &bynx, Index nx, Index w, Index &k)
{
    k = quotient(bynx, w);
    return w - k * nx;
}

// Places column i's products one at a time, each at its place among the rows
// placed so far, growing the blocks right before an entry would not fit.
static void placeeach(const LMatMulShared &shared, LMatMulOwned &owned, Index i)
{
    const CscMatrix &A = shared.A, &J = shared.J;
    CscMatrix &C = owned.C;
    Index h = owned.t, t = h;
    for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
        Index k, b = blockof(shared.bynx, shared.nx, J.ir[p], k);
        double vj = J.pr[p];
        for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
            Index q = b * A.m + A.ir[s];
            double product = vj * A.pr[s];
            Index at = findplace(C.ir + h, t - h, q);
            if (at < t - h && C.ir[h + at] == q) {
                C.pr[h + at] = product + C.pr[h + at];
                continue;
            }
            if (t >= C.nzmax) grow(shared, owned, i);
            insertat(C.ir + h, C.pr + h, t - h, at, q, product);
            t++;
        }
    }
    owned.t = t;
}

// Places column i's products all at once: each laid down with the key
// (output row, position of its entry of J), sorted by it, and the products of
// one row summed in that order, which is the order they were generated in.
// Where that key would pass 2^64, the key is the output row alone, the
// products are laid down in the order they are generated in and sorted
// stably, which sums them in the same order. The growth steps that placing
// them one by one takes follow, with the same capacities. Needs room for the
// column's products: the free capacity (a spanned column's own span), or
// scratch when they outnumber it; a spanned column of at most stackmerge
// products takes the stack for it, a longer one its thread's scratch, which
// has room for its products.
static void placesorted(const LMatMulShared &shared, LMatMulOwned &owned, Index i, Index products)
{
    const CscMatrix &A = shared.A, &J = shared.J;
    CscMatrix &C = owned.C;
    Index h = owned.t, ids;
    Index stackkey[stackmerge];
    double stackvalue[stackmerge];
    bool inplace = products <= (owned.spanned ? C.jc[i + 1] : C.nzmax) - h;  // else the products wait elsewhere
    bool onstack = !inplace && owned.spanned && products <= stackmerge;
    if (!inplace && !owned.spanned) takescratch(owned.productscratch, products);
    Index *key = inplace ? C.ir + h : onstack ? stackkey : owned.productscratch.key;
    double *value = inplace ? C.pr + h : onstack ? stackvalue : owned.productscratch.value;
    Index start = J.jc[i], entries = J.jc[i + 1] - start, n = 0;
    bool bykey = !multiplywraps(C.m, entries, &ids);
    Index minor = bykey ? entries : 1;
    // The products of one entry of J come as an ascending run when A's rows
    // ascend, and entries of J in different blocks of X land in different
    // blocks of the output; laid down in the order of their blocks, such runs
    // are sorted already. Columns of J of up to 64 entries (a stack buffer's
    // worth) are put in that order first; longer ones are sorted as they come.
    const Index orderfrom = 64;
    Index order[orderfrom], block[orderfrom];
    bool ordered = bykey && entries <= orderfrom;
    for (Index j = 0; ordered && j < entries; j++) {
        Index k, b = blockof(shared.bynx, shared.nx, J.ir[start + j], k), at = j;
        for (; at > 0 && block[at - 1] > b; at--) {
            block[at] = block[at - 1];
            order[at] = order[at - 1];
        }
        block[at] = b;
        order[at] = j;
    }
    // Where every entry lies in a block of its own and A's rows ascend, the
    // products laid down in block order are the column itself: no two meet
    // on a row, and nothing is keyed, sorted or summed.
    bool direct = ordered && shared.aascends;
    for (Index e = 1; direct && e < entries; e++) direct = block[e - 1] != block[e];
    bool keyed = bykey && !direct;
    for (Index e = 0; e < entries; e++) {
        Index j = ordered ? order[e] : e;
        Index k, first = blockof(shared.bynx, shared.nx, J.ir[start + j], k) * A.m;
        double vj = J.pr[start + j];
        for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
            Index row = first + A.ir[s];
            key[n] = keyed ? row * entries + j : row;
            value[n++] = vj * A.pr[s];
        }
    }
    Index placed = n;
    if (!direct) {
        if (bykey) sortcolumn(key, value, n, C.m * entries - 1, owned.sortscratch);
        else mergesort(key, value, n, owned.sortscratch);
        placed = sumrows(key, value, n, makedivider(minor));
    }
    while (h + placed > C.nzmax) grow(shared, owned, i);
    if (!inplace) {
        memcpy(C.ir + h, key, placed * sizeof(Index));
        memcpy(C.pr + h, value, placed * sizeof(double));
    }
    owned.t = h + placed;
}

// Places column i's products by summing them through the accumulator, a sum
// for each output row with a bit that tells whether the column has reached
// it: the first product of a row is stored unchanged, each later one added as
// product + sum, in the order they are generated in. The bitmap read in
// order gives the distinct rows sorted, each bit cleared as it is read. The
// accumulator is taken at the first column that sums, for the rest of the
// call.
static Index bitmapwords(Index rows) { return (rows + 63) / 64; }

// A bitmap of rows bits from memory, all clear.
static uint64_t *takebitmap(const Memory &memory, Index rows)
{
    Index words = bitmapwords(rows);
    uint64_t *bits = static_cast<uint64_t *>(memory.take(memory.context, words * sizeof(uint64_t)));
    memset(bits, 0, words * sizeof(uint64_t));
    return bits;
}

static void takeaccumulator(const LMatMulShared &shared, LMatMulOwned &owned)
{
    if (owned.sum) return;
    owned.sum = static_cast<double *>(shared.memory->take(shared.memory->context, owned.C.m * sizeof(double)));
    owned.present = takebitmap(*shared.memory, owned.C.m);
}

static void placesummed(const LMatMulShared &shared, LMatMulOwned &owned, Index i)
{
    const CscMatrix &A = shared.A, &J = shared.J;
    CscMatrix &C = owned.C;
    takeaccumulator(shared, owned);
    double *sum = owned.sum;
    uint64_t *present = owned.present;
    Index distinct = 0;
    for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
        Index k, first = blockof(shared.bynx, shared.nx, J.ir[p], k) * A.m;
        double vj = J.pr[p];
        for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
            Index q = first + A.ir[s];
            double product = vj * A.pr[s];
            uint64_t bit = uint64_t(1) << (q % 64);
            if (present[q / 64] & bit) {
                sum[q] = product + sum[q];
            } else {
                present[q / 64] |= bit;
                sum[q] = product;
                distinct++;
            }
        }
    }
    Index h = owned.t, t = h;
    while (h + distinct > C.nzmax) grow(shared, owned, i);
    for (Index w = 0; t < h + distinct; w++) {
        for (uint64_t bits = present[w]; bits; bits &= bits - 1) {
            Index q = w * 64 + bitlength(bits & (0 - bits)) - 1;
            C.ir[t] = q;
            C.pr[t++] = sum[q];
        }
        present[w] = 0;
    }
    owned.t = t;
}

// What columnproducts finds of a column of J.
enum ColumnProducts { countable, uncountable, malformed };

// The products of column i, in products, with each of its rows checked
// against J's before the column is placed: malformed at the first row at or
// past it, uncountable where the products cannot be counted or held.
static ColumnProducts columnproducts(const LMatMulShared &shared, Index i, Index &products)
{
    const CscMatrix &A = shared.A, &J = shared.J;
    ColumnProducts found = countable;
    products = 0;
    for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
        if (J.ir[p] >= shared.jrows) return malformed;
        Index k = quotient(shared.bynx, J.ir[p]);
        if (addwraps(products, A.jc[k + 1] - A.jc[k], &products) || products > maxentries) found = uncountable;
    }
    return found;
}

// Whether a column of the products found may be placed. The call's total caps
// the growth steps; it costs a pass over J, so it is found only once a column
// may not fit, and that pass checks every row of J before the output grows.
static bool mayplace(LMatMulShared &shared, const LMatMulOwned &owned, ColumnProducts found, Index products)
{
    if (found == malformed) return false;
    if (shared.counted || (found == countable && products <= owned.C.nzmax - owned.t)) return true;
    shared.counted = countproducts(shared.A, shared.J, shared.nx, shared.bynx, shared.products);
    return shared.counted;
}

// A column of J with one entry, A's rows ascending: its products are the
// column, appended in order, each growth step right before an entry that
// would not fit.
static void appendsingle(const LMatMulShared &shared, LMatMulOwned &owned, Index i)
{
    const CscMatrix &A = shared.A, &J = shared.J;
    CscMatrix &C = owned.C;
    Index t = owned.t, p = J.jc[i], k, first = blockof(shared.bynx, shared.nx, J.ir[p], k) * A.m;
    double vj = J.pr[p];
    for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
        if (t >= C.nzmax) grow(shared, owned, i);
        C.ir[t] = first + A.ir[s];
        C.pr[t++] = vj * A.pr[s];
    }
    owned.t = t;
}

// The same, with its row checked first: false, with nothing placed, where
// mayplace says so.
static bool placesingle(LMatMulShared &shared, LMatMulOwned &owned, Index i)
{
    const CscMatrix &A = shared.A, &J = shared.J;
    Index w = J.ir[J.jc[i]], k;
    if (w >= shared.jrows) return false;
    blockof(shared.bynx, shared.nx, w, k);
    if (!mayplace(shared, owned, countable, A.jc[k + 1] - A.jc[k])) return false;
    appendsingle(shared, owned, i);
    return true;
}

bool lmatmulcount(const CscMatrix &A, const CscMatrix &J, Index nx, Index rows, const Memory &memory, Index &count)
{
    Divider bynx = makedivider(nx ? nx : 1);
    Index products;
    bool ascending;
    if (!countproducts(A, J, nx, bynx, products)) return false;
    // Counting costs a pass over the products: it is done for up to 2^31 of
    // them, so that a call whose output cannot fit fails as soon as it grows.
    if (products < countfrom || products > countmost || !mappays(rows, products)) return false;
    if (!checkrows(A, ascending)) return false;  // the marker holds the output's rows alone
    for (Index i = 0; i < J.n; i++)
        if (!columnfits(J, i)) return false;
    Index *seen = static_cast<Index *>(memory.take(memory.context, rows * sizeof(Index)));  // the column + 1 that last had the row
    memset(seen, 0, rows * sizeof(Index));
    count = 0;
    for (Index i = 0; i < J.n; i++)
        for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
            Index k, first = blockof(bynx, nx, J.ir[p], k) * A.m;
            for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
                Index q = first + A.ir[s];
                count += seen[q] != i + 1;
                seen[q] = i + 1;
            }
        }
    memory.give(memory.context, seen);
    return true;
}

// Gives back the accumulator and the scratch of the columns.
static void releaseowned(const LMatMulShared &shared, LMatMulOwned &owned)
{
    releasescratch(owned.productscratch);
    releasescratch(owned.sortscratch);
    if (!owned.sum) return;
    shared.memory->give(shared.memory->context, owned.sum);
    shared.memory->give(shared.memory->context, owned.present);
}

// How a column of J is placed, where its products can be counted and held.
enum Placement { single, each, sorted, summed };

static Placement placementof(const LMatMulShared &shared, Index i, Index products)
{
    if (shared.aascends && shared.J.jc[i + 1] - shared.J.jc[i] == 1) return single;
    if (products < sortfrom) return each;
    return summingpays(shared.rows, products) ? summed : sorted;
}

// The most products of a sorted column that the threads place. Where the
// host calls must be one thread's, stackmerge: a longer column's sort may
// take scratch, which depends on its products' order, so the calling thread
// places it as one thread does. Where memory is exact (the host calls differ
// anyway: one growth step to the count), threadsortmost, past stackmerge
// through each thread's scratch.
static Index threadsorted(bool exact) { return exact ? threadsortmost : stackmerge; }

// A sorted column left to the calling thread.
static bool ondefer(Placement placement, Index products, bool exact)
{
    return placement == sorted && products > threadsorted(exact);
}

// A sorted column that a thread places through its scratch.
static bool throughscratch(Placement placement, Index products, bool exact)
{
    return placement == sorted && products > stackmerge && products <= threadsorted(exact);
}

// Places a column whose products are counted and held, its place in owned.t.
static void placecolumn(const LMatMulShared &shared, LMatMulOwned &owned, Index i, Placement placement, Index products)
{
    if (placement == single) appendsingle(shared, owned, i);
    else if (placement == each) placeeach(shared, owned, i);
    else if (placement == summed) placesummed(shared, owned, i);
    else placesorted(shared, owned, i, products);
}

// A threaded call, in three steps:
//
// 1. Count, on the threads: each column's products, checking every row of J,
//    and then its count of distinct rows, found with a bitmap of the output's
//    rows for each thread. A column that breaks the rules, or products that
//    cannot be counted or held or pass countmost, hand the call back to one
//    thread (which then does all it would have done alone).
// 2. On the calling thread, in column order: the columns' places from their
//    counts, and every host call one thread makes, at the same point and of
//    the same size: each growth step (or, where exact, one step to the count),
//    the accumulator at the first summing column, the scratch for products
//    that outnumber the free capacity. The sorted columns past threadsorted
//    products are placed here, as one thread places them.
// 3. Place the other columns, on the threads, each in its span: a sorted
//    column's products wait on the stack, or past stackmerge in the
//    thread's scratch, and thread t sums through an accumulator of its own.
//
// So the output, its capacity and one thread's host calls come out the same;
// a threaded call takes a bitmap of the output's rows for each thread and
// the columns' products (8 bytes a column) before them, and an accumulator
// (9 bytes an output row) for each thread but the first before placing: at
// most threads * rows * 9 bytes more than one thread, rows at most summost.
struct LMatMulThreads {
    LMatMulShared *shared;
    CscMatrix *C;
    unsigned threads;
    Index *products;      // of each column
    uint64_t **counting;  // a bitmap of each thread's, all clear between columns
    double **sum;         // each thread's accumulator: its sums
    uint64_t **present;   // and its bitmap
    double *sortblock;    // each thread's scratch for sorted columns, sortmost products a scratch
    Index sortmost;
    bool exact;
    const Index *start;   // the first column of each range, and J.n
    Index *refused;       // the first column of each range that one thread must place, or J.n
};

// Step 1, in two passes: each column's products, then its count of distinct
// rows, where A's column alone does not give it, with a bitmap of the
// output's rows, set and then cleared.
static void productsrange(void *context, Index r, unsigned)
{
    const LMatMulThreads &w = *static_cast<const LMatMulThreads *>(context);
    w.refused[r] = w.shared->J.n;
    for (Index i = w.start[r]; i < w.start[r + 1]; i++)
        if (!columnfits(w.shared->J, i) || columnproducts(*w.shared, i, w.products[i]) != countable) {
            w.refused[r] = i;
            return;
        }
}

static Index countdistinct(const LMatMulShared &shared, Index i, uint64_t *bitmap)
{
    const CscMatrix &A = shared.A, &J = shared.J;
    Index count = 0;
    for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
        Index k, first = blockof(shared.bynx, shared.nx, J.ir[p], k) * A.m;
        for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
            Index q = first + A.ir[s];
            uint64_t bit = uint64_t(1) << (q % 64);
            count += (bitmap[q / 64] & bit) == 0;
            bitmap[q / 64] |= bit;
        }
    }
    for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
        Index k, first = blockof(shared.bynx, shared.nx, J.ir[p], k) * A.m;
        for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) bitmap[(first + A.ir[s]) / 64] = 0;
    }
    return count;
}

// True where A's rows ascend and the column's entries, at most directmost of
// them, lie in blocks of their own: no two products meet on a row, and the
// count is the products (the typical shape, whose count then costs nothing).
static const Index directmost = 8;
static bool productsdistinct(const LMatMulShared &shared, Index i)
{
    const CscMatrix &J = shared.J;
    Index len = J.jc[i + 1] - J.jc[i], block[directmost], k;
    if (!shared.aascends || len > directmost) return false;
    for (Index j = 0; j < len; j++) {
        block[j] = blockof(shared.bynx, shared.nx, J.ir[J.jc[i] + j], k);
        for (Index e = 0; e < j; e++)
            if (block[e] == block[j]) return false;
    }
    return true;
}

static void countrange(void *context, Index r, unsigned worker)
{
    const LMatMulThreads &w = *static_cast<const LMatMulThreads *>(context);
    uint64_t *bitmap = w.counting[worker];
    for (Index i = w.start[r]; i < w.start[r + 1]; i++)
        w.C->jc[i + 1] = productsdistinct(*w.shared, i) ? w.products[i] : countdistinct(*w.shared, i, bitmap);
}

static void placerange(void *context, Index r, unsigned worker)
{
    const LMatMulThreads &w = *static_cast<const LMatMulThreads *>(context);
    unsigned t = worker;
    double *block = w.sortblock + 4 * w.sortmost * t;  // product keys and values, sort keys and values
    Scratch products = {nullptr, reinterpret_cast<Index *>(block), block + w.sortmost, w.sortmost};
    Scratch sort = {nullptr, reinterpret_cast<Index *>(block + 2 * w.sortmost), block + 3 * w.sortmost, w.sortmost};
    LMatMulOwned owned = {*w.C, 0, products, sort, w.sum[t], w.present[t], true};
    for (Index i = w.start[r]; i < w.start[r + 1]; i++) {
        Placement placement = placementof(*w.shared, i, w.products[i]);
        if (ondefer(placement, w.products[i], w.exact)) continue;
        owned.t = w.C->jc[i];
        placecolumn(*w.shared, owned, i, placement, w.products[i]);
    }
}

// Step 2, with owned the calling thread's record.
// False where the host says stop.
static bool placeinorder(LMatMulShared &shared, LMatMulOwned &owned, const Index *products, bool exact, Poll &poll)
{
    CscMatrix &C = owned.C;
    const CscMatrix &J = shared.J;
    for (Index i = 0; i < J.n; i++) C.jc[i + 1] += C.jc[i];
    if (exact && C.jc[J.n] > C.nzmax) shared.memory->grow(shared.memory->context, C, C.jc[J.n]);
    for (Index i = 0; i < J.n; i++) {
        Index h = C.jc[i];
        Placement placement = placementof(shared, i, products[i]);
        if (ondefer(placement, products[i], exact)) {
            if (stopnow(poll, products[i])) return false;
            owned.t = h;
            placesorted(shared, owned, i, products[i]);
        } else if (placement == summed) {
            takeaccumulator(shared, owned);
        } else if (placement == sorted && products[i] > C.nzmax - h) {
            takescratch(owned.productscratch, products[i]);
        }
        while (C.jc[i + 1] > C.nzmax) grow(shared, owned, i);
    }
    return true;
}

// The threads' arrays of 8-byte elements, in one block, each on cache lines of
// its own with a line between two: arrays of a few hundred bytes side by
// side, in blocks of their own, shared lines, and the count took seven times
// as long. A block of count arrays of elements each has room for
// linedblock(elements, count) elements; array t starts linestride(elements) * t
// elements past firstline(block).
static const Index lineelements = 8;  // of 8 bytes in a line of 64
static Index linestride(Index elements) { return (elements + lineelements - 1) / lineelements * lineelements + lineelements; }
static Index linedblock(Index elements, Index count) { return count * linestride(elements) + lineelements; }
template <class T>
static T *firstline(T *block)
{
    static_assert(sizeof(T) * lineelements == 64, "elements of 8 bytes");
    return block + (lineelements - reinterpret_cast<uintptr_t>(block) / sizeof(T) % lineelements) % lineelements;
}

// What became of a threaded call: declined, with nothing but the bitmaps and
// the column products taken and given back, where one thread must place the
// call; every column placed; or stopped on the host's word.
enum ThreadedCall { declined, placedall, stopped };

static ThreadedCall lmatmulthreads(LMatMulShared &shared, LMatMulOwned &owned, const Parallel &parallel, bool exact)
{
    const CscMatrix &J = shared.J;
    CscMatrix &C = owned.C;
    const Memory &memory = *shared.memory;
    Index ranges = rangecount(J.n), work = lmatmulwork(shared.A, J);
    unsigned threads = threadsfor(parallel, work, ranges);
    if ((threads == 1 && !exact) || C.m > maxentries || !mappays(C.m, work)) return declined;
    Index start[mostranges + 1], refused[mostranges];
    uint64_t *counting[maxthreads], *present[maxthreads];
    double *sum[maxthreads];
    Index words = bitmapwords(C.m);
    uint64_t *bitmaps = takebitmap(memory, linedblock(words, threads) * 64);
    for (unsigned t = 0; t < threads; t++) counting[t] = firstline(bitmaps) + linestride(words) * t;
    Index *products = static_cast<Index *>(memory.take(memory.context, (J.n ? J.n : 1) * sizeof(Index)));
    LMatMulThreads w = {&shared, &C, threads, products, counting, sum, present, nullptr, 0, exact, start, refused};
    cutranges(J.jc, J.n, ranges, start);
    Poll poll = makepoll(parallel);
    bool going = runranges(threads, ranges, productsrange, &w, parallel.interrupted);
    // A call of more products than countmost places its columns on one
    // thread, which fails as soon as an output that cannot fit grows.
    bool counted = going && *std::min_element(refused, refused + ranges) == J.n;
    for (Index i = 0; counted && i < J.n; i++) counted = !addwraps(shared.products, products[i], &shared.products);
    counted = counted && shared.products <= countmost;
    shared.counted = counted;
    if (counted) going = runranges(threads, ranges, countrange, &w, parallel.interrupted);
    if (counted && going) {
        C.jc[0] = 0;
        going = placeinorder(shared, owned, products, exact, poll);
    }
    if (counted && going) {
        // A column sums: every thread gets an accumulator, those but the
        // first in one block, on lines of their own as the bitmaps are.
        bool sums = owned.sum != nullptr;
        double *sumblock = sums ? static_cast<double *>(memory.take(
                                      memory.context, linedblock(C.m, threads - 1) * sizeof(double))) : nullptr;
        sum[0] = owned.sum;
        present[0] = owned.present;
        for (unsigned t = 1; t < threads; t++) {
            sum[t] = sums ? firstline(sumblock) + linestride(C.m) * (t - 1) : nullptr;
            present[t] = counting[t];
        }
        for (Index i = 0; i < J.n; i++)
            if (throughscratch(placementof(shared, i, products[i]), products[i], exact))
                w.sortmost = std::max(w.sortmost, products[i]);
        static_assert(sizeof(Index) == sizeof(double), "a scratch block holds keys and values alike");
        if (w.sortmost)
            w.sortblock = static_cast<double *>(memory.take(memory.context, 4 * w.sortmost * threads * sizeof(double)));
        cutranges(C.jc, J.n, ranges, start);
        going = runranges(threads, ranges, placerange, &w, parallel.interrupted);
        if (w.sortmost) memory.give(memory.context, w.sortblock);
        if (sums) memory.give(memory.context, sumblock);
    }
    memory.give(memory.context, products);
    memory.give(memory.context, bitmaps);
    return !going ? stopped : counted ? placedall : declined;
}

Index lmatmulwork(const CscMatrix &A, const CscMatrix &J)
{
    Index perentry = A.n && A.jc[A.n] > A.n ? A.jc[A.n] / A.n : 1, work;
    return multiplywraps(J.jc[J.n], perentry, &work) ? ~Index(0) : work;
}

bool lmatmuljac(const CscMatrix &A, const CscMatrix &J, Index nx, CscMatrix &C, const Memory &memory,
                const Parallel &parallel)
{
    LMatMulShared shared = {A, J, C.m, nx, makedivider(nx ? nx : 1), rowsofj(A, J, nx), true, false, 0, &memory};
    if (!checkrows(A, shared.aascends)) return false;
    LMatMulOwned owned = {C, 0, {&memory, nullptr, nullptr, 0}, {&memory, nullptr, nullptr, 0}, nullptr, nullptr, false};
    ThreadedCall threaded = parallel.threads > 1 ? lmatmulthreads(shared, owned, parallel, memory.exact) : declined;
    if (threaded != declined) {
        releaseowned(shared, owned);
        return threaded == placedall;
    }
    Poll poll = makepoll(parallel);
    C.jc[0] = 0;
    for (Index i = 0; i < J.n; i++) {
        bool placed = columnfits(J, i);
        if (placed && shared.aascends && J.jc[i + 1] - J.jc[i] == 1) {
            placed = placesingle(shared, owned, i);
        } else if (placed) {
            Index products;
            ColumnProducts found = columnproducts(shared, i, products);
            placed = mayplace(shared, owned, found, products);
            bool sorted = placed && found == countable && products >= sortfrom;
            if (sorted && summingpays(C.m, products)) placesummed(shared, owned, i);
            else if (sorted) placesorted(shared, owned, i, products);
            else if (placed) placeeach(shared, owned, i);
        }
        if (!placed || stopnow(poll, owned.t - C.jc[i] + 1)) {
            releaseowned(shared, owned);
            return false;
        }
        C.jc[i + 1] = owned.t;
    }
    releaseowned(shared, owned);
    return true;
}
