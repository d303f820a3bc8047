#include <string.h>

#include "kernels/kernels.h"
#include "kernels/column.h"

// Columns with fewer products than this are placed one product at a time.
// Measured on the kernel alone, A of 1000 by 1000 with 2 to 8 entries a
// column, J of 20000 columns with 2 to 16: at 16 products a column, sorting
// takes 9.5 to 16.3 ns a product against 14.6 to 24.8 one at a time; at 8
// the two are even or sorting wins (9.6 against 14.3); at 4 placing one at a
// time wins (14.6 against 18.9).
static const Index sortfrom = 8;

// Scales the capacity plus one by (NJ + 1)/(i + 1): a large step early on,
// a step close to the columns' average late. It never passes the call's
// total of products, which bounds the count: the rule extrapolates from the
// columns done and would otherwise ask, in column 0, for NJ + 1 times what
// fits. A step is taken only when an entry is about to be placed, so both
// the rule and the total gain at least one. Where the product would wrap,
// the rule asks for the largest Index, which no memory can give: the call
// ends there unless the total is smaller.
static void grow(CscMatrix &C, Index i, Index products, const Memory &memory)
{
    Index next;
    if (multiplywraps(C.nzmax + 1, C.n + 1, &next)) next = ~Index(0);
    else next /= i + 1;
    memory.grow(memory.context, C, next < products ? next : products);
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
static Index placeeach(const CscMatrix &A, const CscMatrix &J, Index i, Index nx, const Divider &bynx, CscMatrix &C,
                       Index h, Index total, const Memory &memory)
{
    Index t = h;
    for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
        Index k, b = blockof(bynx, nx, J.ir[p], k);
        double vj = J.pr[p];
        for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
            Index q = b * A.m + A.ir[s];
            double product = vj * A.pr[s];
            Index at = findplace(C.ir + h, t - h, q);
            if (at < t - h && C.ir[h + at] == q) {
                C.pr[h + at] = product + C.pr[h + at];
                continue;
            }
            if (t >= C.nzmax) grow(C, i, total, memory);
            insertat(C.ir + h, C.pr + h, t - h, at, q, product);
            t++;
        }
    }
    return t;
}

// Places column i's products all at once: each laid down with the key
// (output row, position of its entry of J), sorted by it, and the products of
// one row summed in that order, which is the order they were generated in.
// Where that key would pass 2^64 (bykey false), the key is the output row
// alone, the products are laid down in the order they are generated in and
// sorted stably, which sums them in the same order. The growth steps that
// placing them one by one takes follow, with the same capacities. Needs room
// for the products: the free capacity, or scratch when a column's products
// outnumber it.
static Index placesorted(const CscMatrix &A, const CscMatrix &J, Index i, Index nx, const Divider &bynx, CscMatrix &C,
                         Index h, Index products, Index total, bool bykey, bool aascends, Scratch &room,
                         Scratch &sortroom)
{
    bool inplace = products <= C.nzmax - h;  // else the products wait in scratch
    if (!inplace) takescratch(room, products);
    Index *key = inplace ? C.ir + h : room.key;
    double *value = inplace ? C.pr + h : room.value;
    Index start = J.jc[i], entries = J.jc[i + 1] - start, n = 0, minor = bykey ? entries : 1;
    // The products of one entry of J come as an ascending run when A's rows
    // ascend, and entries of J in different blocks of X land in different
    // blocks of the output; laid down in the order of their blocks, such runs
    // are sorted already. Columns of J of up to 64 entries (a stack buffer's
    // worth) are put in that order first; longer ones are sorted as they come.
    const Index orderfrom = 64;
    Index order[orderfrom], block[orderfrom];
    bool ordered = bykey && entries <= orderfrom;
    for (Index j = 0; ordered && j < entries; j++) {
        Index k, b = blockof(bynx, nx, J.ir[start + j], k), at = j;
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
    bool direct = ordered && aascends;
    for (Index e = 1; direct && e < entries; e++) direct = block[e - 1] != block[e];
    bool keyed = bykey && !direct;
    for (Index e = 0; e < entries; e++) {
        Index j = ordered ? order[e] : e;
        Index k, first = blockof(bynx, nx, J.ir[start + j], k) * A.m;
        double vj = J.pr[start + j];
        for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
            Index row = first + A.ir[s];
            key[n] = keyed ? row * entries + j : row;
            value[n++] = vj * A.pr[s];
        }
    }
    Index placed = n;
    if (!direct) {
        if (bykey) sortcolumn(key, value, n, C.m * entries - 1, sortroom);
        else mergesort(key, value, n, sortroom);
        placed = sumrows(key, value, n, makedivider(minor));
    }
    while (h + placed > C.nzmax) grow(C, i, total, *room.memory);
    if (!inplace) {
        memcpy(C.ir + h, key, placed * sizeof(Index));
        memcpy(C.pr + h, value, placed * sizeof(double));
    }
    return h + placed;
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

// A column of J with one entry, A's rows ascending: its products are the
// column, appended in order, each growth step right before an entry that
// would not fit.
static Index placesingle(const CscMatrix &A, const CscMatrix &J, Index i, Index nx, const Divider &bynx, CscMatrix &C,
                         Index t, Index total, const Memory &memory)
{
    Index p = J.jc[i], k, first = blockof(bynx, nx, J.ir[p], k) * A.m;
    double vj = J.pr[p];
    for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
        if (t >= C.nzmax) grow(C, i, total, memory);
        C.ir[t] = first + A.ir[s];
        C.pr[t++] = vj * A.pr[s];
    }
    return t;
}

bool lmatmuljac(const CscMatrix &A, const CscMatrix &J, Index nx, CscMatrix &C, const Memory &memory)
{
    Divider bynx = makedivider(nx ? nx : 1);
    Scratch room = {&memory, nullptr, nullptr, 0}, sortroom = {&memory, nullptr, nullptr, 0};
    Index t = 0, total;
    bool aascends;
    if (!checkrows(A, aascends) || !countproducts(A, J, nx, bynx, total)) return false;
    C.jc[0] = 0;
    for (Index i = 0; i < J.n; i++) {
        if (aascends && J.jc[i + 1] - J.jc[i] == 1) {
            C.jc[i + 1] = t = placesingle(A, J, i, nx, bynx, C, t, total, memory);
            continue;
        }
        Index products = 0, ids;
        bool fits = true;  // the products can be counted and held
        for (Index p = J.jc[i]; p < J.jc[i + 1] && fits; p++) {
            Index k = quotient(bynx, J.ir[p]);
            fits = !addwraps(products, A.jc[k + 1] - A.jc[k], &products) && products <= maxentries;
        }
        bool bykey = !multiplywraps(C.m, J.jc[i + 1] - J.jc[i], &ids);
        if (fits && products >= sortfrom) t = placesorted(A, J, i, nx, bynx, C, t, products, total, bykey, aascends, room, sortroom);
        else t = placeeach(A, J, i, nx, bynx, C, t, total, memory);
        C.jc[i + 1] = t;
    }
    releasescratch(room);
    releasescratch(sortroom);
    return true;
}
