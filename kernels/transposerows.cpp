#include "kernels/column.h"
#include "kernels/columnwise.h"
#include "kernels/kernels.h"

// Row e of J is element (e mod d, e div d) of X; its row in the transpose,
// (e mod d) * a + e div d, is e * a - (e div d) * (d * a - 1) in Index
// arithmetic, which wraps alike: one product less. da1 is d * a - 1.
template <class Quotient>
static inline Index transposedrow(const Quotient &quotientbyd, Index a, Index da1, Index e)
{
    return e * a - quotientbyd(e) * da1;
}

// The columns, with quotientbyd(e) giving e div d for every row e below J's.
template <class Quotient>
static bool transposecolumns(const CscMatrix &J, Index a, Index da1, bool distinct, CscMatrix &C,
                             const Parallel &parallel, Quotient quotientbyd)
{
    // Each column keeps its length, so on any thread it lands where it is in
    // J. Columns of sortcutoff entries or more may draw pivots from rand():
    // they are left to the calling thread, which sorts them in column order.
    const Index *jc = J.jc, *jir = J.ir, m = J.m;
    const double *jpr = J.pr;
    auto column = [=](Index i, Index *cir, double *cpr, Index &count) {
        Index start = jc[i], len = jc[i + 1] - start;
        const Index *ir = jir + start;
        const double *pr = jpr + start;
        count = len;
        // A row past J's would give one past the output's (beyond). Rows
        // that do not ascend (descents, never so in an array the host made)
        // may repeat, which the quicksort's depth does not allow for: such a
        // column is sorted without draws and then checked for repeats.
        bool beyond = false, descents = false;
        // A short column is moved and sorted in one go by rank, which is the
        // stable order insertsort gives; also where the moved rows come in
        // order already, since a test for that, taken or not at random (a
        // 2-row value's columns, in order about half the time), cost more
        // than the ranks it saved.
        bool placed = placeshort(len, [&](auto n) {
            constexpr int N = decltype(n)::value;
            // Rows that ascend are below J's where the last is: each row is
            // compared with J's only where they do not.
            Index key[N];
            for (int j = 1; j < N; j++) descents |= ir[j - 1] >= ir[j];
            for (int j = 0; j < N; j++) beyond |= (descents || j == N - 1) && ir[j] >= m;
            for (int j = 0; j < N; j++) key[j] = transposedrow(quotientbyd, a, da1, ir[j]);
            placeranked<N>(key, pr, cir, cpr);
        });
        if (!placed) {
            for (Index j = 0; j < len; j++) {
                beyond |= ir[j] >= m;
                descents |= j && ir[j - 1] >= ir[j];
                cir[j] = transposedrow(quotientbyd, a, da1, ir[j]);
                cpr[j] = pr[j];
            }
            if (beyond) return false;
            // Distinct rows of a column up to rankedcolumn entries are placed
            // by the count of the smaller ones, which is their one sorted
            // order: measured on columns of 9 to 17 entries, 0.38 of the time
            // of insertion.
            auto placerank = [&](auto n) { placeinplace<decltype(n)::value, true>(cir, cpr); };
            if (distinct && !descents && placeshort<rankedcolumn, shortcolumn + 1>(len, placerank)) return true;
            if (len < sortcutoff) insertsort(cir, cpr, len);
            else if (descents) keysort(cir, cpr, len);
            else quicksort(cir, cpr, len);
        }
        if (beyond) return false;
        for (Index j = 1; descents && j < len; j++)
            if (cir[j - 1] == cir[j]) return false;
        return true;
    };
    return columnwise<taskinlined>(J, C, parallel, nullptr, sortcutoff - 1, column);
}

bool transposerows(const CscMatrix &J, Index d, Index a, CscMatrix &C, const Parallel &parallel)
{
    // Rows that ascend strictly map to distinct rows where the d-by-a matrix
    // has J's rows.
    Index elements;
    bool distinct = !multiplywraps(d, a, &elements) && elements == J.m;
    Index da1 = d * a - 1;
    // A row past J's gets a wrong quotient from the narrow divider, which is
    // harmless: such a column is refused.
    if (d >= 2 && J.m <= narrowdividend) {
        NarrowDivider byd = makenarrowdivider(d);
        return transposecolumns(J, a, da1, distinct, C, parallel, [byd](Index e) { return narrowquotient(byd, e); });
    }
    Divider byd = makedivider(d);
    return transposecolumns(J, a, da1, distinct, C, parallel, [byd](Index e) { return quotient(byd, e); });
}
