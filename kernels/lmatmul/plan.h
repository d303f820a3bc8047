// What lmatmuljac's files share: the records of a call, the plan of a
// column (how it is placed, from its products), the placements and the
// counts. plan.cpp makes the plans and counts, placements.cpp places the
// columns, drivers.cpp runs a call on one thread or many.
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
// A's column k and lands on the output rows b*Ma + r.
static inline Index blockof(const Divider &bynx, Index nx, Index w, Index &k)
{
    k = quotient(bynx, w);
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
ColumnPlan plancolumn(const LMatMulShared &shared, Index i);
// The plan of a column whose products are countable and known.
Placement placementof(const LMatMulShared &shared, Index i, Index products);
// Where a threaded call places a countable column; exact as Memory's.
Placer placerof(Placement placement, Index products, bool exact);

// The bound on J's rows (see LMatMulShared::jrows).
Index rowsofj(const CscMatrix &A, const CscMatrix &J, Index nx);
// Whether the rows of every column of A ascend strictly, in ascends; false
// when a row lies at or past A.m, a column ends past A's count, or poll says
// stop.
bool checkrows(const CscMatrix &A, bool &ascends, Poll &poll);
// The products of the whole call, saturating at the largest Index; false on a
// row of J at or past rowsofj, or where poll says stop.
bool countproducts(const CscMatrix &A, const CscMatrix &J, Index nx, const Divider &bynx, Index &products, Poll &poll);
// Whether a column of the products found may be placed (the call's total
// found first where it may not fit, false too where poll says stop then).
bool mayplace(LMatMulShared &shared, const LMatMulOwned &owned, ColumnProducts found, Index products, Poll &poll);

// The count of distinct output rows of column i: the products where no two
// can meet (productsdistinct), else through bitmap, a bit for each output
// row, all clear before and after.
Index countcolumn(const LMatMulShared &shared, Index i, Index products, uint64_t *bitmap);

// Places column i by its plan at owned.t, growing C where owned is not
// spanned; a spanned column that would pass its span's end, C.jc[i + 1],
// stops there and sets owned.overran.
void placecolumn(const LMatMulShared &shared, LMatMulOwned &owned, Index i, Placement placement, Index products);
// The accumulator of owned, taken at the first column that sums.
void takeaccumulator(const LMatMulShared &shared, LMatMulOwned &owned);
// Gives back the accumulator and the scratch of the columns.
void releaseowned(const LMatMulShared &shared, LMatMulOwned &owned);
// A growth step of owned.C before column i's next entry.
void growoutput(const LMatMulShared &shared, LMatMulOwned &owned, Index i);

// The words of a bitmap of rows bits.
static inline Index bitmapwords(Index rows) { return (rows + 63) / 64; }

#endif
