#include "kernels/stackparts.h"

#include <string.h>

#include <algorithm>

// A part's place in the merge of one output column: its next entry and its
// end in J, the round of that entry, and the least row the next may have.
struct Cursor {
    const StackPart *part;
    Index at, end, round, next;
};

struct Stacking {
    const StackPart *parts;
    Index k, B, rounds;
    CscMatrix *C;
    bool sorting;        // columns of several parts are sorted, not merged: more parts than cursors on the stack
    const Index *start;  // the first column of each range, and C.n
    Index *bad;          // the first malformed column of each range, or C.n
};

// A column sorted through scratch is left to the calling thread.
static inline bool deferred(const Stacking &s, Index count) { return s.sorting && count > stackmerge; }

// The column's parts merged round by round: each turn takes the part whose
// next entry lies in the earliest round (the first such part, since within a
// round the parts come in order) and moves that round's entries of it.
static bool mergecolumn(const Stacking &s, Index j, Cursor *cursor, Index *cir, double *cpr)
{
    Index active = 0, t = 0;
    for (Index i = 0; i < s.k; i++) {
        const StackPart &p = s.parts[i];
        Index at = p.J.jc[j], end = p.J.jc[j + 1];
        if (at < end) cursor[active++] = Cursor{&p, at, end, quotient(p.round, p.J.ir[at]), 0};
    }
    bool ok = true;
    while (active) {
        Index best = 0;
        for (Index c = 1; c < active; c++)
            if (cursor[c].round < cursor[best].round) best = c;
        Cursor &c = cursor[best];
        const StackPart &p = *c.part;
        Index round = c.round, base = round * (s.B - p.b) + p.off, r = p.J.ir[c.at];
        do {  // the head entry lies in this round: every turn moves one entry at least
            ok &= fits(r, c.next, p.J.m);
            c.next = r + 1;
            cir[t] = base + r;
            cpr[t++] = p.J.pr[c.at++];
        } while (c.at < c.end && (c.round = quotient(p.round, r = p.J.ir[c.at])) == round);
        if (c.at == c.end) {
            memmove(cursor + best, cursor + best + 1, (active - best - 1) * sizeof(Cursor));
            active--;
        }
    }
    return ok;
}

// Output column j, at its place in C: straight from its parts in order,
// which is its order where one round or one part holds it, or where each
// part's first row lies past the last of the part before (the kinetics
// shape, one row of each part a column); else merged by round through
// cursors on the stack, or, for more parts than those, sorted by row. A
// part's row r of round o goes to C's row o * (B - b) + off + r (one round:
// off + r). Each part's arrays and constants are read into locals before
// its entries are copied, so that no store into C makes the compiler read
// them again, each entry checked with no branch, and a short part's values
// copied in the same loop: the kinetics model's three rows of 1e5 cells
// took 268 instructions a column (of three entries) against 359 where a
// part's copy read them through the part and copied its values apart; the
// least-squares model's two parts (41 entries a column) 702 against 745.
template <bool rounds>
static bool fillcolumn(const Stacking &s, Index j, Scratch &scratch)
{
    const CscMatrix &C = *s.C;
    Index *cir = C.ir + C.jc[j];
    double *cpr = C.pr + C.jc[j];
    const StackPart *parts = s.parts;
    const Index k = s.k, B = s.B;
    Index t = 0, least = 0;  // least: the least row the next part may start at for the column to ascend
    bool ok = true, ascending = true;
    for (Index i = 0; i < k; i++) {
        const StackPart &p = parts[i];
        const Index at = p.J.jc[j], len = p.J.jc[j + 1] - at;
        if (!len) continue;
        const Index *ir = p.J.ir + at, m = p.J.m, gap = B - p.b, off = p.off;
        const double *pr = p.J.pr + at;
        const Divider round = p.round;
        Index *rows = cir + t, next = 0;
        double *values = cpr + t;
        bool shortcolumn = len <= 8;  // a long one's values in one copy
        if (!shortcolumn) memcpy(values, pr, len * sizeof(double));
        for (Index e = 0; e < len; e++) {
            Index r = ir[e];
            ok &= fits(r, next, m);
            next = r + 1;
            rows[e] = (rounds ? quotient(round, r) * gap : 0) + off + r;
            if (shortcolumn) values[e] = pr[e];
        }
        ascending &= rows[0] >= least;  // within the part the rows ascend where ok
        least = rows[len - 1] + 1;
        t += len;
    }
    if (!ok || ascending) return ok;
    if (!s.sorting) {
        Cursor cursor[stackcursors];
        return mergecolumn(s, j, cursor, cir, cpr);
    }
    sortcolumn(cir, cpr, t, C.m - 1, scratch);  // rows distinct: checked
    return true;
}

static bool fillcolumn(const Stacking &s, Index j, Scratch &scratch)
{
    return s.rounds > 1 ? fillcolumn<true>(s, j, scratch) : fillcolumn<false>(s, j, scratch);
}

static void fillrange(void *context, Index r, unsigned)
{
    const Stacking &s = *static_cast<const Stacking *>(context);
    const Index *jc = s.C->jc;
    Scratch none = {nullptr, nullptr, nullptr, 0};  // no column here sorts through scratch
    s.bad[r] = s.C->n;
    for (Index j = s.start[r]; j < s.start[r + 1]; j++)
        if (!deferred(s, jc[j + 1] - jc[j]) && !fillcolumn(s, j, none)) {
            s.bad[r] = j;
            return;
        }
}

// C.jc as the sum of the parts' column starts; false where a part's starts
// decrease (then no sum is read).
static bool countcolumns(const StackPart *parts, Index k, CscMatrix &C, Poll &poll)
{
    Index n = C.n;
    for (Index i = 0; i < k; i++) {
        const Index *jc = parts[i].J.jc;
        bool bad = false;
        C.jc[0] = 0;
        for (Index j = 0; j < n; j++) {
            bad |= jc[j] > jc[j + 1];
            C.jc[j + 1] = (i ? C.jc[j + 1] : 0) + jc[j + 1];
        }
        if (bad || stopnow(poll, n + 1)) return false;
    }
    return true;
}

bool stackparts(const StackPart *parts, Index k, Index B, Index rounds, CscMatrix &C, const Memory &memory,
                const Parallel &parallel)
{
    Poll poll = makepoll(parallel);
    if (!countcolumns(parts, k, C, poll)) return false;
    Index n = C.n, ranges = rangecount(n), start[mostranges + 1], bad[mostranges];
    Stacking s = {parts, k, B, rounds, &C, rounds > 1 && k > stackcursors, start, bad};
    Scratch scratch = {&memory, nullptr, nullptr, 0};
    unsigned threads = threadsfor(parallel, columnwork(C.jc[n], n), ranges);
    bool done = true;
    if (threads == 1) {
        for (Index j = 0; j < n && done; j++)
            done = fillcolumn(s, j, scratch) && !stopnow(poll, C.jc[j + 1] - C.jc[j] + 1);
    } else {
        cutranges(C.jc, n, ranges, start);
        done = runranges(threads, ranges, fillrange, &s, parallel.interrupted) &&
               *std::min_element(bad, bad + ranges) == n;
        for (Index j = 0; j < n && done; j++)  // the long sorted columns, in column order
            if (deferred(s, C.jc[j + 1] - C.jc[j]))
                done = fillcolumn(s, j, scratch) && !stopnow(poll, C.jc[j + 1] - C.jc[j] + 1);
    }
    releasescratch(scratch);
    return done;
}
