// The derivative matrix of a concatenation: the parts' derivative matrices
// stacked round by round, the kernel of jac_stack.
#ifndef JAC_STACKPARTS_H
#define JAC_STACKPARTS_H

#include "kernels/divider.h"
#include "kernels/kernels.h"

// A part that holds entries: its matrix, b rows of it in each round, which
// land off rows into each round of the output; round divides a row of J by b.
struct StackPart {
    CscMatrix J;
    Index b, off;
    Divider round;
};
inline StackPart stackpart(const CscMatrix &J, Index b, Index off) { return StackPart{J, b, off, makedivider(b ? b : 1)}; }

// The gateway lists so many parts that hold a matrix on the stack, more in a
// block from the host: a size, not a measurement.
const Index stackedparts = 8;

// A column is merged by round through a cursor for each part on the stack
// (40 bytes each) where the parts are this many or fewer; with more, its
// entries are placed part by part and sorted by row: a size, not a
// measurement.
const Index stackcursors = 16;

// C has rounds * B rows and the parts' n columns; part i has rounds * b rows
// and rows o * b + (0..b-1) of it are C's rows o * B + off + (0..b-1), the
// parts in order of off. C has room for the sum of the parts' counts and
// gets exactly that: every stored entry, its value bit for bit. A column's
// entries come straight from its parts in order, kept where they ascend so
// (one round, one part, or each part's rows past the part's before), and
// are merged round by round elsewhere (sorted, past stackcursors parts).
//
// Counts the columns on the calling thread, then fills them, sharing them
// among the threads parallel allows, cut by the output's entries; sorted
// columns longer than stackmerge, which may take scratch from memory, are
// filled on the calling thread after the others, in column order. False,
// having given back its scratch, on a column start that decreases or ends
// past its part's count, on rows that do not ascend strictly below a part's
// row count, or where the host asks to stop.
bool stackparts(const StackPart *parts, Index k, Index B, Index rounds, CscMatrix &C, const Memory &memory,
                const Parallel &parallel);

#endif
