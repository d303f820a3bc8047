// What lmatmuljac's files share: the records of a call, the plan of a
// column (how it is placed, from its products), the placements and the
// counts; and the dense accumulator, which the block products use too.
// plan.cpp makes the plans and counts, placements.cpp places the columns,
// drivers.cpp runs a call on one thread or many.
#ifndef JAC_LMATMUL_PLAN_H
#define JAC_LMATMUL_PLAN_H

#include "kernels/kernels.h"
#include "kernels/column.h"

// Columns with fewer products than this are placed one product at a time.
// Measured on the kernel alone, A of 1000 by 1000 with 2 to 8 entries a
// column, J of 20000 columns with 2 to 16: at 16 products a column, sorting
// takes 9.5 to 16.3 ns a product against 14.6 to 24.8 one at a time; at 8
// the two are even or sorting wins (9.6 against 14.3); at 4 placing one at a
// time wins (14.6 against 18.9).
const Index sortfrom = 8;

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
    bool overran;            // a spanned column found more entries than its span holds
};

// J's row w is element (k, b) of X, k = w div Nx and b = w mod Nx: it meets
// A's column k and lands on the output rows b*Ma + r. With one column of X
// (the plain product A*J) k is w, without the division.
static inline Index columnofa(const Divider &bynx, Index nx, Index w) { return nx == 1 ? w : quotient(bynx, w); }
static inline Index blockof(const Divider &bynx, Index nx, Index w, Index &k)
{
    k = columnofa(bynx, nx, w);
    return w - k * nx;
}

// What the products of a column of J are found to be.
enum ColumnProducts { countable, uncountable, malformed };

// How a column of J is placed (the table at the top of plan.cpp).
enum Placement { single, each, sorted, summed };

// Where a threaded call places a column: on any thread in its span (a
// sorted column's products waiting in the span or on the stack), on any
// thread through the scratch of the thread's own, or on the calling thread
// in column order, as one thread places it.
enum Placer { onanythread, throughthreadscratch, oncallingthread };

// A column's plan: its products, checked against J's rows, and its
// placement; read by the single-thread loop, the threaded call's count, its
// host calls in column order and its placement alike.
struct ColumnPlan {
    ColumnProducts found;
    Index products;  // where countable
    Placement placement;
};
// The plan of a column whose products are countable and known.
static inline Placement placementof(const LMatMulShared &shared, Index i, Index products)
{
    if (shared.aascends && shared.J.jc[i + 1] - shared.J.jc[i] == 1) return single;
    if (products < sortfrom) return each;
    return summingpays(shared.rows, products) ? summed : sorted;
}

// The products of column i, in products, with each of its rows checked
// against J's before the column is placed: malformed at the first row at or
// past it, uncountable where the products cannot be counted or held. Inline,
// as is the single placement, in the loops that place a column at a time:
// out of line, the calls cost a call of one-entry columns (A times an
// identity) most of its time.
static inline ColumnProducts columnproducts(const LMatMulShared &shared, Index i, Index &products)
{
    const CscMatrix &A = shared.A, &J = shared.J;
    ColumnProducts found = countable;
    products = 0;
    for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
        if (J.ir[p] >= shared.jrows) return malformed;
        Index k = columnofa(shared.bynx, shared.nx, J.ir[p]);
        if (addwraps(products, A.jc[k + 1] - A.jc[k], &products) || products > maxentries) found = uncountable;
    }
    return found;
}

static inline ColumnPlan plancolumn(const LMatMulShared &shared, Index i)
{
    ColumnPlan plan;
    plan.found = columnproducts(shared, i, plan.products);
    plan.placement = plan.found == countable ? placementof(shared, i, plan.products) : each;
    return plan;
}
// Where a threaded call places a countable column; exact as Memory's.
Placer placerof(Placement placement, Index products, bool exact);

// The bound on J's rows (see LMatMulShared::jrows).
Index rowsofj(const CscMatrix &A, const CscMatrix &J, Index nx);
// Whether the rows of every column of A ascend strictly, in ascends; false
// when a row lies at or past A.m, a column ends past A's count, or poll says
// stop.
bool checkrows(const CscMatrix &A, bool &ascends, Poll &poll);
// The same for A's columns first to last - 1, which may be any of A's.
bool checkcolumns(const CscMatrix &A, Index first, Index last, bool &ascends, Poll &poll);
// The products of the whole call, saturating at the largest Index; false on a
// row of J at or past rowsofj, or where poll says stop.
bool countproducts(const CscMatrix &A, const CscMatrix &J, Index nx, const Divider &bynx, Index &products, Poll &poll);
// Finds the call's total of products, in shared: false where countproducts
// is.
bool countcall(LMatMulShared &shared, Poll &poll);
// Whether a column of the products found may be placed. The call's total
// caps the growth steps; it costs a pass over J, so it is found only once a
// column may not fit, and that pass checks every row of J before the output
// grows (false too where poll says stop then).
static inline bool mayplace(LMatMulShared &shared, const LMatMulOwned &owned, ColumnProducts found, Index products,
                            Poll &poll)
{
    if (found == malformed) return false;
    if (shared.counted || (found == countable && products <= owned.C.nzmax - owned.t)) return true;
    return countcall(shared, poll);
}

// The count of distinct output rows of column i, and its products in
// products, which must be countable: the products where no two can meet
// (productsdistinct), else through bitmap, a bit for each output row, all
// clear before and after.
Index countcolumn(const LMatMulShared &shared, Index i, uint64_t *bitmap, Index &products);

// A growth step of owned.C before column i's next entry.
void growoutput(const LMatMulShared &shared, LMatMulOwned &owned, Index i);

// Room for column i's entries up to end: in a span, up to the span's end,
// else false with owned.overran set (the plan and the placement disagree,
// and nothing is written into the next column's span); elsewhere after the
// growth steps it takes, the same steps as one before each entry that would
// not fit.
static inline bool makeroom(const LMatMulShared &shared, LMatMulOwned &owned, Index i, Index end)
{
    CscMatrix &C = owned.C;
    if (owned.spanned) {
        if (end <= C.jc[i + 1]) return true;
        owned.overran = true;
        return false;
    }
    while (end > C.nzmax) growoutput(shared, owned, i);
    return true;
}

// A column of J with one entry, A's rows ascending: its products are the
// column, appended in order.
static inline void appendsingle(const LMatMulShared &shared, LMatMulOwned &owned, Index i)
{
    const CscMatrix &A = shared.A, &J = shared.J;
    Index p = J.jc[i], k, first = blockof(shared.bynx, shared.nx, J.ir[p], k) * A.m;
    Index from = A.jc[k], len = A.jc[k + 1] - from, t = owned.t;
    if (!makeroom(shared, owned, i, t + len)) return;
    Index *ir = owned.C.ir + t;
    double *pr = owned.C.pr + t;
    const Index *air = A.ir + from;
    const double *apr = A.pr + from;
    double vj = J.pr[p];
    for (Index s = 0; s < len; s++) {
        ir[s] = first + air[s];
        pr[s] = vj * apr[s];
    }
    owned.t = t + len;
}

// Places column i by a placement other than single (placements.cpp).
void placeproducts(const LMatMulShared &shared, LMatMulOwned &owned, Index i, Placement placement, Index products);

// Places column i by its plan at owned.t, growing C where owned is not
// spanned; a spanned column that would pass its span's end, C.jc[i + 1],
// stops before it and sets owned.overran.
static inline void placecolumn(const LMatMulShared &shared, LMatMulOwned &owned, Index i, Placement placement,
                               Index products)
{
    if (placement == single) appendsingle(shared, owned, i);
    else placeproducts(shared, owned, i, placement, products);
}
// The accumulator of owned, taken at the first column that sums.
void takeaccumulator(const LMatMulShared &shared, LMatMulOwned &owned);
// Gives back the accumulator and the scratch of the columns.
void releaseowned(const LMatMulShared &shared, LMatMulOwned &owned);
// The words of a bitmap of rows bits.
static inline Index bitmapwords(Index rows) { return (rows + 63) / 64; }

// The dense accumulator of a column, a running sum for each output row and a
// bit for each row the column has reached, all clear between columns. Adds v
// times the entries from to end of a factor's column, each on the output row
// first + stride * its row: a row's first product stored unchanged and its
// bit set, each later one added as product + sum, in the order they arise.
// Each row new to the column goes to reached, from reached[0], where reached
// is not NULL; gives the number of new rows.
static inline Index accumulate(const CscMatrix &F, Index from, Index end, Index first, Index stride, double v,
                               double *sum, uint64_t *present, Index *reached)
{
    Index added = 0;
    for (Index s = from; s < end; s++) {
        Index q = first + stride * F.ir[s];
        double product = v * F.pr[s];
        uint64_t bit = uint64_t(1) << (q % 64);
        if (present[q / 64] & bit) {
            sum[q] = product + sum[q];
        } else {
            present[q / 64] |= bit;
            sum[q] = product;
            if (reached) reached[added] = q;
            added++;
        }
    }
    return added;
}

// The distinct rows of the accumulator, count of them, ascending from its
// bits read in order, with their sums, to ir and pr where ir is not NULL;
// every word read is cleared.
static inline void readsums(uint64_t *present, const double *sum, Index count, Index *ir, double *pr)
{
    Index t = 0;
    for (Index word = 0; t < count; word++) {
        for (uint64_t bits = present[word]; bits; bits &= bits - 1, t++) {
            if (!ir) continue;
            Index q = word * 64 + bitlength(bits & (0 - bits)) - 1;
            ir[t] = q;
            pr[t] = sum[q];
        }
        present[word] = 0;
    }
}

#endif
