#include <string.h>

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
    Index nx;       // columns of X: J's row w is element (w div nx, w mod nx)
    Divider bynx;
    bool aascends;  // A's rows ascend strictly in every column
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
};

// Scales the capacity plus one by (NJ + 1)/(i + 1): a large step early on,
// a step close to the columns' average late. It never passes the call's
// total of products, which bounds the count: the rule extrapolates from the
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

// The products of the whole call, J's entries each times the length of the
// column of A it meets: at least the output's count. It saturates at the
// largest Index where the sum would wrap. False when a row of J lies at or
// past Nx*Na, which is J's row count when that is a whole multiple of Na: it
// would name a column of A past the last.
static bool countproducts(const CscMatrix &A, const CscMatrix &J, Index nx, const Divider &bynx, Index &products)
{
    Index rows;  // where nx*Na wraps, k = w div nx stays below Na for every w
    if (multiplywraps(nx, A.n, &rows) || rows > J.m) rows = J.m;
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
// rows.
static bool checkrows(const CscMatrix &A, bool &ascends)
{
    ascends = true;
    for (Index k = 0; k < A.n; k++)
        for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
            if (A.ir[s] >= A.m) return false;
            ascends &= s == A.jc[k] || A.ir[s - 1] < A.ir[s];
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
// column's products: the free capacity, or scratch when they outnumber it.
static void placesorted(const LMatMulShared &shared, LMatMulOwned &owned, Index i, Index products)
{
    const CscMatrix &A = shared.A, &J = shared.J;
    CscMatrix &C = owned.C;
    Index h = owned.t, ids;
    bool inplace = products <= C.nzmax - h;  // else the products wait in scratch
    if (!inplace) takescratch(owned.productscratch, products);
    Index *key = inplace ? C.ir + h : owned.productscratch.key;
    double *value = inplace ? C.pr + h : owned.productscratch.value;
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

// A column of J with one entry, A's rows ascending: its products are the
// column, appended in order, each growth step right before an entry that
// would not fit.
static void placesingle(const LMatMulShared &shared, LMatMulOwned &owned, Index i)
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

// The products of column i, in products; false where they cannot be counted
// or held.
static bool columnproducts(const LMatMulShared &shared, Index i, Index &products)
{
    const CscMatrix &A = shared.A, &J = shared.J;
    products = 0;
    for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
        Index k = quotient(shared.bynx, J.ir[p]);
        if (addwraps(products, A.jc[k + 1] - A.jc[k], &products) || products > maxentries) return false;
    }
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
    if (products < countfrom || products > (Index(1) << 31) || !mappays(rows, products)) return false;
    if (!checkrows(A, ascending)) return false;  // the marker holds the output's rows alone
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

bool lmatmuljac(const CscMatrix &A, const CscMatrix &J, Index nx, CscMatrix &C, const Memory &memory)
{
    LMatMulShared shared = {A, J, nx, makedivider(nx ? nx : 1), true, 0, &memory};
    if (!checkrows(A, shared.aascends) || !countproducts(A, J, nx, shared.bynx, shared.products)) return false;
    LMatMulOwned owned = {C, 0, {&memory, nullptr, nullptr, 0}, {&memory, nullptr, nullptr, 0}};
    C.jc[0] = 0;
    for (Index i = 0; i < J.n; i++) {
        Index products;
        if (shared.aascends && J.jc[i + 1] - J.jc[i] == 1) placesingle(shared, owned, i);
        else if (columnproducts(shared, i, products) && products >= sortfrom) placesorted(shared, owned, i, products);
        else placeeach(shared, owned, i);
        C.jc[i + 1] = owned.t;
    }
    releasescratch(owned.productscratch);
    releasescratch(owned.sortscratch);
    return true;
}
