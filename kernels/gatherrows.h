// The row gather C = J(p, :): row k of C is row p(k) of J (1-based p), or a
// row of no entries where p(k) is 0.
#ifndef JAC_GATHERROWS_H
#define JAC_GATHERROWS_H

#include "kernels/kernels.h"

// p holds np whole numbers from 0 to J.m, J.m below 2^63 as a host's
// signed index is (the gateway refuses any other p); C
// has np rows and J's columns. Each column of C is counted first, as its
// rows are checked, and then filled, each column's end written to C.jc as
// it is filled, C grown once through memory to the exact count: its
// capacity is the count whenever that is above C's capacity as made. Values
// are J's bit for bit; rows ascend strictly in every column of C.
//
// A p of consecutive rows (a slice) copies a window of each column, found
// as the count checks the column's rows and kept for the fill in scratch
// from memory (8 bytes a column). Any other p is looked up through a list of
// the positions of p that take each row of J, made from memory: one position
// a row where no row repeats, indexed by row where p spans few enough rows
// for the index to pay (mappays), else sorted by row and searched. Where p's nonzero elements do not descend, the positions come
// out ascending; otherwise each column is sorted. Both passes share the
// columns among the threads parallel allows, but for the sort of unsorted
// columns longer than stackmerge, which may take scratch: the threads place
// their entries, and the calling thread sorts them after, in column order.
//
// False, having given back its scratch and before the fill, where a
// column's start breaks the storage rules, its rows do not ascend strictly
// or pass J.m; or where the host asks to stop.
bool gatherrows(const CscMatrix &J, const double *p, Index np, CscMatrix &C, const Memory &memory,
                const Parallel &parallel);

#endif
