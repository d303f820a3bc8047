#include <string.h>

#include "kernels/divider.h"
#include "kernels/kernels.h"
#include "kernels/placeentry.h"

// Columns with fewer products than this are placed one product at a time.
static const Index sortfrom = 64;

// Scales the capacity plus one by (NJ + 1)/(i + 1): a large step early on,
// a step close to the columns' average late; it always gains at least one.
// Where the product would wrap, the capacity stops at the largest block; a
// capacity already there asks for a block the host cannot give, and the host
// ends the call.
static void grow(CscMatrix &C, Index i)
{
    Index next;
    if (__builtin_mul_overflow(C.nzmax + 1, C.n + 1, &next)) next = maxentries;
    else next /= i + 1;
    if (next > maxentries) next = maxentries;
    size_t bytes = next > C.nzmax ? next * sizeof(double) : SIZE_MAX;
    C.nzmax = next;
    C.ir = static_cast<Index *>(mxRealloc(C.ir, bytes));
    C.pr = static_cast<double *>(mxRealloc(C.pr, bytes));
}

// Room for a long column's products when the output's free capacity is too
// small for them; taken from the host allocator only then, kept for later
// columns, released at the end of the call.
struct Scratch {
    Index *key;
    double *value;
    Index cap;
};

// Places column i's products one at a time, each at its place among the rows
// placed so far, growing the blocks right before an entry would not fit.
static Index placeeach(const CscMatrix &A, const CscMatrix &J, Index i, Index nx, const Divider &bynx, CscMatrix &C,
                       Index h)
{
    Index t = h;
    for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
        Index w = J.ir[p], k = quotient(bynx, w), b = w - k * nx;
        double vj = J.pr[p];
        for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
            Index q = b * A.m + A.ir[s];
            double product = vj * A.pr[s];
            Index at = findplace(C.ir + h, t - h, q);
            if (at < t - h && C.ir[h + at] == q) {
                C.pr[h + at] = product + C.pr[h + at];
                continue;
            }
            if (t >= C.nzmax) grow(C, i);
            insertat(C.ir + h, C.pr + h, t - h, at, q, product);
            t++;
        }
    }
    return t;
}

// Places column i's products all at once: each laid down with the key
// (output row, position of its entry of J), sorted by it, and the products of
// one row summed in that order, which is the order they were generated in.
// The growth steps that placing them one by one takes follow, with the same
// capacities. Needs room for the products: the free capacity, or scratch.
static Index placesorted(const CscMatrix &A, const CscMatrix &J, Index i, Index nx, const Divider &bynx, CscMatrix &C,
                         Index h, Index products, Scratch &scratch)
{
    bool inplace = products <= C.nzmax - h;
    if (!inplace && products > scratch.cap) {
        if (scratch.cap) {
            mxFree(scratch.key);
            mxFree(scratch.value);
        }
        scratch.key = static_cast<Index *>(mxMalloc(products * sizeof(Index)));
        scratch.value = static_cast<double *>(mxMalloc(products * sizeof(double)));
        scratch.cap = products;
    }
    Index *key = inplace ? C.ir + h : scratch.key;
    double *value = inplace ? C.pr + h : scratch.value;
    Index start = J.jc[i], entries = J.jc[i + 1] - start, n = 0;
    bool sorted = true;
    for (Index j = 0; j < entries; j++) {
        Index w = J.ir[start + j], k = quotient(bynx, w), b = w - k * nx;
        double vj = J.pr[start + j];
        for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
            Index id = (b * A.m + A.ir[s]) * entries + j;
            if (n && id < key[n - 1]) sorted = false;
            key[n] = id;
            value[n++] = vj * A.pr[s];
        }
    }
    if (!sorted) keysort(key, value, n);
    Divider byentries = makedivider(entries);
    Index placed = 0;
    for (Index e = 0; e < n; e++) {
        Index q = quotient(byentries, key[e]);
        if (placed && key[placed - 1] == q) {
            value[placed - 1] = value[e] + value[placed - 1];  // a later product plus the running value
        } else {
            key[placed] = q;
            value[placed++] = value[e];
        }
    }
    while (h + placed > C.nzmax) grow(C, i);
    if (!inplace) {
        memcpy(C.ir + h, key, placed * sizeof(Index));
        memcpy(C.pr + h, value, placed * sizeof(double));
    }
    return h + placed;
}

Index lmatmuljac(const CscMatrix &A, const CscMatrix &J, Index nx, CscMatrix &C)
{
    Divider bynx = makedivider(nx ? nx : 1);
    Scratch scratch = {nullptr, nullptr, 0};
    Index t = 0;
    for (Index i = 0; i < J.n; i++) {
        Index products = 0, ids;
        bool fits = true;  // the products can be counted, held and keyed
        for (Index p = J.jc[i]; p < J.jc[i + 1] && fits; p++) {
            Index k = quotient(bynx, J.ir[p]);
            fits = !__builtin_add_overflow(products, A.jc[k + 1] - A.jc[k], &products) && products <= maxentries;
        }
        fits = fits && !__builtin_mul_overflow(C.m, J.jc[i + 1] - J.jc[i], &ids);
        if (fits && products >= sortfrom) t = placesorted(A, J, i, nx, bynx, C, t, products, scratch);
        else t = placeeach(A, J, i, nx, bynx, C, t);
        C.jc[i + 1] = t;
    }
    if (scratch.cap) {
        mxFree(scratch.key);
        mxFree(scratch.value);
    }
    return t;
}
