// Calls outside the contract are refused with a host error before any
// output exists; nothing is read out of bounds and no size wraps.
#include <algorithm>
#include <functional>

#include "testutil.h"

namespace {

using testhost::array;

mxArray *J62() { return testhost::sparse(fromcolumns(6, {{{0, 1.0}, {5, 2.0}}, {{3, 1.0}}})); }  // 6 by 2
// A full column of m ones. The value matters only where a call succeeds: scaling by 1 leaves
// entries as they were, so jac_sum of J62 and J62 with scales column(1) and -1 gives exact zeros.
// In the refusals only the length counts, as with column(5) against the 6 rows of J1.
mxArray *column(Index m) { return testhost::dense(m, 1, std::vector<double>(m, 1.0)); }
// A real sparse double matrix without entries. Compressed columns store nothing for each row, so m
// may be 2^62 or 2^63 at no cost, which lets the size limits be tested without memory to match.
// Storage does grow with n, one column start for each column, so the callers keep n small.
mxArray *sparseempty(Index m, Index n) { return array(ClassId::Double, true, false, m, n); }
// A sparse matrix that claims count entries in its single column and stores
// one: only the count is read before the call ends.
mxArray *claimed(Index count, Index m = 4) { return testhost::sparse(m, 1, {0, count}, {0}, {1.0}); }
// A 3-by-1 full int32 array, used where real doubles are wanted. Beside the 6 rows of J62 in
// jac_rowscale and jac_sum its length is wrong as well, yet those cases expect the reason class:
// the class check has to come before the shape check.
mxArray *full32() { return array(ClassId::Int32, false, false, 3, 1); }
// A 3-by-1 full complex double array. It has the right class and storage, so what gets it refused
// as v, x, a, b or p is the complex flag. As with full32, its 3 rows would not fit J62 in
// jac_rowscale, and the reason expected there is still class.
mxArray *complexcolumn() { return array(ClassId::Double, false, true, 3, 1); }

// One call that must be refused, with the exact error it must end in. The table of these has
// static storage and is filled before main runs, so a row holds a recipe for its inputs, not the
// arrays themselves; they are built when the test reaches the row.
struct Refusal {
    // Serves twice: it selects the plug-in that run calls, and it forms the middle part of the
    // expected identifier.
    const char *plugin;
    // Builds the whole argument list, so the length of the returned vector is the number of inputs
    // the plug-in sees. An empty vector is a call without inputs, as in the first jac_transpose
    // row.
    std::function<std::vector<mxArray *>()> inputs;
    // In this table one of nargin, class, shape, value or size. A call that breaks several rules
    // must report the one the plug-in checks first, so this field also pins the order of the
    // checks.
    const char *reason;  // the last part of the identifier jacmex:<plug-in>:<reason>
    // The full text, plug-in name included. It is compared whole, so a reworded message in a
    // plug-in needs the same edit here. It also labels the row in a failure report.
    const char *message;
};

// 2^62, or 4611686018427387904. As a row count it still fits a signed 64-bit index, while twice
// it, 2^63, is one past the largest. As an entry count it is above maxentries, 2^61 - 1, by
// itself. It is a power of two, so a double holds it exactly, and being a constant it may stand in
// a braced list of doubles, as one jac_rows case below does.
const Index huge = Index(1) << 62;

// The rows are grouped by plug-in, and within a group they run roughly from the number of inputs
// through class and shape to value and size. Numbers in the messages can be traced from the
// inputs: for jac_stack with b = {1, 2^62} and a first part of 4 rows, the rounds are 4 / 1 = 4
// and the block lengths sum to 4611686018427387905, the two factors the message names. For jac_sum
// with p1 of two elements, a scale of 6 rows is measured against the 2 gathered rows, not the 6 of
// J1.
const Refusal refusals[] = {
    {"jac_rowscale", [] { return std::vector<mxArray *>{column(6)}; },
     "nargin", "jac_rowscale: expected 2 inputs, C = jac_rowscale(v, J); got 1."},
    {"jac_rowscale", [] { return std::vector<mxArray *>{full32(), J62()}; },
     "class", "jac_rowscale: v must be a real double or logical vector; got a 3-by-1 full int32 array."},
    {"jac_rowscale", [] { return std::vector<mxArray *>{complexcolumn(), J62()}; },
     "class", "jac_rowscale: v must be a real double or logical vector; got a 3-by-1 full complex double array."},
    {"jac_rowscale", [] { return std::vector<mxArray *>{array(ClassId::Cell, false, false, 1, 2), J62()}; },
     "class", "jac_rowscale: v must be a real double or logical vector; got a 1-by-2 full cell array."},
    {"jac_rowscale", [] { return std::vector<mxArray *>{testhost::text("abc"), J62()}; },
     "class", "jac_rowscale: v must be a real double or logical vector; got a 1-by-3 full char array."},
    {"jac_rowscale", [] { return std::vector<mxArray *>{testhost::dense(6, 0, {}), J62()}; },
     "shape", "jac_rowscale: v must have a column; got a 6-by-0 full double array."},
    {"jac_rowscale", [] { return std::vector<mxArray *>{sparseempty(6, 0), J62()}; },
     "shape", "jac_rowscale: v must have a column; got a 6-by-0 sparse double array."},
    {"jac_rowscale", [] { return std::vector<mxArray *>{sparseempty(0, 0), J62()}; },  // no first column to read
     "shape", "jac_rowscale: v must have a column; got a 0-by-0 sparse double array."},
    {"jac_rowscale", [] { return std::vector<mxArray *>{column(6), testhost::dense(6, 2, std::vector<double>(12))}; },
     "class", "jac_rowscale: J must be a real sparse double matrix; got a 6-by-2 full double array."},
    {"jac_rowscale", [] { return std::vector<mxArray *>{column(6), array(ClassId::Logical, true, false, 6, 2)}; },
     "class", "jac_rowscale: J must be a real sparse double matrix; got a 6-by-2 sparse logical array."},
    {"jac_rowscale", [] { return std::vector<mxArray *>{column(6), array(ClassId::Double, true, true, 6, 2)}; },
     "class", "jac_rowscale: J must be a real sparse double matrix; got a 6-by-2 sparse complex double array."},
    {"jac_rowscale", [] { return std::vector<mxArray *>{column(3), J62()}; },
     "shape", "jac_rowscale: J has 6 rows; expected 1 or the 3 rows of v."},
    // v claims 2^60 stored entries: their count alone is read before the refusal.
    {"jac_rowscale",
     [] {
         // J has one row, so it fits v of any row count, and each present element of v meets each
         // of J's 8 entries: 2^60 times 8 is 2^63, past maxentries. The count 2^60 alone is below
         // the limit, so it is the product that must be caught. Only one entry is really stored,
         // and a kernel that walked v before checking the size would run off its end.
         return std::vector<mxArray *>{testhost::sparse(huge, 1, {0, Index(1) << 60}, {7}, {1.0}),
                                       testhost::sparse(1, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8}, std::vector<Index>(8, 0),
                                                        std::vector<double>(8, 1.0))};
     },
     "size", "jac_rowscale: the output's entries (present elements of v times entries of J), 1152921504606846976 times 8, "
     "are more than the host can hold."},

    {"jac_transpose", [] { return std::vector<mxArray *>{}; },
     "nargin", "jac_transpose: expected 2 inputs, C = jac_transpose(J, d); got 0."},
    {"jac_transpose", [] { return std::vector<mxArray *>{column(6), testhost::scalar(2.0)}; },
     "class", "jac_transpose: J must be a real sparse double matrix; got a 6-by-1 full double array."},
    {"jac_transpose", [] { return std::vector<mxArray *>{J62(), testhost::dense(1, 2, {2.0, 3.0})}; },
     "class", "jac_transpose: d must be a real numeric scalar; got a 1-by-2 full double array."},
    {"jac_transpose", [] { return std::vector<mxArray *>{J62(), testhost::denselogical(1, 1, {1})}; },
     "class", "jac_transpose: d must be a real numeric scalar; got a 1-by-1 full logical array."},
    {"jac_transpose", [] { return std::vector<mxArray *>{J62(), array(ClassId::Double, false, true, 1, 1)}; },
     "class", "jac_transpose: d must be a real numeric scalar; got a 1-by-1 full complex double array."},
    // Non-finite values spelled as the host spells them, a NaN of either sign
    // alike; the value limits at their edges: 1 and the largest double below
    // 2^64 pass (to the shape check), the doubles next to them do not.
    {"jac_transpose", [] { return std::vector<mxArray *>{J62(), testhost::scalar(std::nan(""))}; },
     "value", "jac_transpose: d must be a number from 1 to below 2^64; got NaN."},
    {"jac_transpose", [] { return std::vector<mxArray *>{J62(), testhost::scalar(-std::nan(""))}; },
     "value", "jac_transpose: d must be a number from 1 to below 2^64; got NaN."},
    {"jac_transpose", [] { return std::vector<mxArray *>{J62(), testhost::scalar(HUGE_VAL)}; },
     "value", "jac_transpose: d must be a number from 1 to below 2^64; got Inf."},
    {"jac_transpose", [] { return std::vector<mxArray *>{J62(), testhost::scalar(-HUGE_VAL)}; },
     "value", "jac_transpose: d must be a number from 1 to below 2^64; got -Inf."},
    {"jac_transpose", [] { return std::vector<mxArray *>{J62(), testhost::scalar(18446744073709551616.0)}; },  // 2^64
     "value", "jac_transpose: d must be a number from 1 to below 2^64; got 1.8446744073709552e+19."},
    {"jac_transpose", [] { return std::vector<mxArray *>{J62(), testhost::scalar(18446744073709549568.0)}; },
     "shape", "jac_transpose: the row count 6 is not a multiple of d = 18446744073709549568."},
    {"jac_transpose", [] { return std::vector<mxArray *>{J62(), testhost::scalar(std::nextafter(1.0, 0.0))}; },
     "value", "jac_transpose: d must be a number from 1 to below 2^64; got 0.9999999999999999."},
    {"jac_transpose", [] { return std::vector<mxArray *>{J62(), testhost::scalar(0.5)}; },
     "value", "jac_transpose: d must be a number from 1 to below 2^64; got 0.5."},
    {"jac_transpose", [] { return std::vector<mxArray *>{J62(), testhost::scalar(-0.0)}; },
     "value", "jac_transpose: d must be a number from 1 to below 2^64; got 0."},
    {"jac_transpose", [] { return std::vector<mxArray *>{J62(), testhost::scalar(-3.0)}; },
     "value", "jac_transpose: d must be a number from 1 to below 2^64; got -3."},
    {"jac_transpose", [] { return std::vector<mxArray *>{J62(), testhost::scalar(4.0)}; },
     "shape", "jac_transpose: the row count 6 is not a multiple of d = 4."},

    {"jac_matvec", [] { return std::vector<mxArray *>{J62()}; },
     "nargin", "jac_matvec: expected 2 inputs, C = jac_matvec(J, x); got 1."},
    {"jac_matvec", [] { return std::vector<mxArray *>{array(ClassId::Single, true, false, 6, 2), column(3)}; },
     "class", "jac_matvec: J must be a real sparse double matrix; got a 6-by-2 sparse single array."},
    {"jac_matvec", [] { return std::vector<mxArray *>{J62(), full32()}; },
     "class", "jac_matvec: x must be a real double vector; got a 3-by-1 full int32 array."},
    {"jac_matvec", [] { return std::vector<mxArray *>{J62(), complexcolumn()}; },
     "class", "jac_matvec: x must be a real double vector; got a 3-by-1 full complex double array."},
    {"jac_matvec", [] { return std::vector<mxArray *>{J62(), testhost::dense(3, 0, {})}; },
     "shape", "jac_matvec: x must have a column; got a 3-by-0 full double array."},
    {"jac_matvec", [] { return std::vector<mxArray *>{J62(), testhost::dense(0, 1, {})}; },
     "shape", "jac_matvec: the row count 6 of J is not a multiple of the 0 rows of x."},
    {"jac_matvec", [] { return std::vector<mxArray *>{J62(), column(4)}; },
     "shape", "jac_matvec: the row count 6 of J is not a multiple of the 4 rows of x."},

    // The size limits at the first size each refuses; the last one each lets
    // through is in the tests below. The output's rows (2^63), its capacity
    // (2^61 entries, whose bytes wrap), a broadcast capacity of 2^61.
    {"jac_rowscale", [] { return std::vector<mxArray *>{sparseempty(Index(1) << 63, 1), sparseempty(1, 2)}; },
     "size", "jac_rowscale: an output of 9223372036854775808 by 2 with room for 0 entries is more than the host can hold."},
    {"jac_transpose", [] { return std::vector<mxArray *>{claimed(Index(1) << 61), testhost::scalar(1.0)}; },
     "size", "jac_transpose: an output of 4 by 1 with room for 2305843009213693952 entries is more than the host can "
     "hold."},
    {"jac_rowscale", [] { return std::vector<mxArray *>{testhost::sparse(2, 1, {0, 2}, {0, 1}, {1.0, 1.0}), claimed(Index(1) << 60, 1)}; },
     "size", "jac_rowscale: the output's entries (present elements of v times entries of J), 2 times "
     "1152921504606846976, are more than the host can hold."},

    {"jac_lmatmul", [] { return std::vector<mxArray *>{J62()}; },
     "nargin", "jac_lmatmul: expected 2 inputs, C = jac_lmatmul(A, J); got 1."},
    {"jac_lmatmul", [] { return std::vector<mxArray *>{testhost::dense(2, 2, {1, 2, 3, 4}), J62()}; },
     "class", "jac_lmatmul: A must be a real sparse double matrix; got a 2-by-2 full double array."},
    {"jac_lmatmul", [] { return std::vector<mxArray *>{sparseempty(2, 2), array(ClassId::Double, true, true, 6, 2)}; },
     "class", "jac_lmatmul: J must be a real sparse double matrix; got a 6-by-2 sparse complex double array."},
    {"jac_lmatmul", [] { return std::vector<mxArray *>{sparseempty(2, 0), J62()}; },
     "shape", "jac_lmatmul: the row count 6 of J is not a multiple of the 0 columns of A."},
    {"jac_lmatmul", [] { return std::vector<mxArray *>{sparseempty(2, 4), J62()}; },
     "shape", "jac_lmatmul: the row count 6 of J is not a multiple of the 4 columns of A."},
    {"jac_lmatmul", [] { return std::vector<mxArray *>{sparseempty(Index(1) << 40, 1), sparseempty(Index(1) << 30, 1)}; },
     "size", "jac_lmatmul: the output's rows (columns of X times rows of A), 1073741824 times 1099511627776, are more "
     "than the host can hold."},
    // 2^63 rows do not wrap 64 bits but are beyond a signed index.
    {"jac_lmatmul", [] { return std::vector<mxArray *>{sparseempty(Index(1) << 32, 1), sparseempty(Index(1) << 31, 1)}; },
     "size", "jac_lmatmul: the output's rows (columns of X times rows of A), 2147483648 times 4294967296, are more "
     "than the host can hold."},

    {"jac_rows", [] { return std::vector<mxArray *>{J62()}; },
     "nargin", "jac_rows: expected 2 inputs, C = jac_rows(J, p); got 1."},
    {"jac_rows", [] { return std::vector<mxArray *>{column(6), column(2)}; },
     "class", "jac_rows: J must be a real sparse double matrix; got a 6-by-1 full double array."},
    {"jac_rows", [] { return std::vector<mxArray *>{J62(), testhost::sparse(2, 1, {0, 1}, {0}, {1.0})}; },
     "class", "jac_rows: p must be a real full double array; got a 2-by-1 sparse double array."},
    {"jac_rows", [] { return std::vector<mxArray *>{J62(), complexcolumn()}; },
     "class", "jac_rows: p must be a real full double array; got a 3-by-1 full complex double array."},
    {"jac_rows", [] { return std::vector<mxArray *>{J62(), full32()}; },
     "class", "jac_rows: p must be a real full double array; got a 3-by-1 full int32 array."},
    {"jac_rows", [] { return std::vector<mxArray *>{J62(), testhost::denselogical(2, 1, {1, 0})}; },
     "class", "jac_rows: p must be a real full double array; got a 2-by-1 full logical array."},
    // Each element that names no row, at the edges: 0 and 6 pass, -0 is 0.
    {"jac_rows", [] { return std::vector<mxArray *>{J62(), testhost::dense(1, 4, {0.0, 6.0, -0.0, 7.0})}; },
     "value", "jac_rows: p(4) = 7 is not a row of J: expected a whole number from 0 to 6."},
    {"jac_rows", [] { return std::vector<mxArray *>{J62(), testhost::dense(1, 2, {1.0, std::nan("")})}; },
     "value", "jac_rows: p(2) = NaN is not a row of J: expected a whole number from 0 to 6."},
    {"jac_rows", [] { return std::vector<mxArray *>{J62(), testhost::scalar(HUGE_VAL)}; },
     "value", "jac_rows: p(1) = Inf is not a row of J: expected a whole number from 0 to 6."},
    {"jac_rows", [] { return std::vector<mxArray *>{J62(), testhost::scalar(-1.0)}; },
     "value", "jac_rows: p(1) = -1 is not a row of J: expected a whole number from 0 to 6."},
    {"jac_rows", [] { return std::vector<mxArray *>{J62(), testhost::scalar(std::nextafter(1.0, 2.0))}; },
     "value", "jac_rows: p(1) = 1.0000000000000002 is not a row of J: expected a whole number from 0 to 6."},
    {"jac_rows", [] { return std::vector<mxArray *>{J62(), testhost::scalar(std::nextafter(0.0, -1.0))}; },
     "value", "jac_rows: p(1) = -5e-324 is not a row of J: expected a whole number from 0 to 6."},
    {"jac_rows", [] { return std::vector<mxArray *>{sparseempty(huge, 1), testhost::scalar(18446744073709551616.0)}; },
     "value", "jac_rows: p(1) = 1.8446744073709552e+19 is not a row of J: expected a whole number from 0 to "
     "4611686018427387904."},
    {"jac_matmul", [] { return std::vector<mxArray *>{J62()}; },
     "nargin", "jac_matmul: expected 2 inputs, C = jac_matmul(A, J); got 1."},
    {"jac_matmul", [] { return std::vector<mxArray *>{testhost::dense(2, 2, {1, 2, 3, 4}), J62()}; },
     "class", "jac_matmul: A must be a real sparse double matrix; got a 2-by-2 full double array."},
    {"jac_matmul", [] { return std::vector<mxArray *>{sparseempty(2, 2), array(ClassId::Logical, true, false, 6, 2)}; },
     "class", "jac_matmul: J must be a real sparse double matrix; got a 6-by-2 sparse logical array."},
    {"jac_matmul", [] { return std::vector<mxArray *>{sparseempty(2, 0), J62()}; },
     "shape", "jac_matmul: the row count 6 of J is not a multiple of the 0 columns of A."},
    {"jac_matmul", [] { return std::vector<mxArray *>{sparseempty(2, 4), J62()}; },
     "shape", "jac_matmul: the row count 6 of J is not a multiple of the 4 columns of A."},
    {"jac_matmul", [] { return std::vector<mxArray *>{sparseempty(Index(1) << 32, 1), sparseempty(Index(1) << 31, 1)}; },
     "size", "jac_matmul: the output's rows (columns of X times rows of A), 2147483648 times 4294967296, are more "
     "than the host can hold."},

    {"jac_rmatmul", [] { return std::vector<mxArray *>{J62()}; },
     "nargin", "jac_rmatmul: expected 2 inputs, C = jac_rmatmul(J, B); got 1."},
    {"jac_rmatmul", [] { return std::vector<mxArray *>{testhost::dense(6, 1, std::vector<double>(6, 1.0)), column(3)}; },
     "class", "jac_rmatmul: J must be a real sparse double matrix; got a 6-by-1 full double array."},
    {"jac_rmatmul", [] { return std::vector<mxArray *>{J62(), full32()}; },
     "class", "jac_rmatmul: B must be a real double matrix; got a 3-by-1 full int32 array."},
    {"jac_rmatmul", [] { return std::vector<mxArray *>{J62(), testhost::denselogical(3, 1, {1, 0, 1})}; },
     "class", "jac_rmatmul: B must be a real double matrix; got a 3-by-1 full logical array."},
    {"jac_rmatmul", [] { return std::vector<mxArray *>{J62(), array(ClassId::Double, true, true, 3, 2)}; },
     "class", "jac_rmatmul: B must be a real double matrix; got a 3-by-2 sparse complex double array."},
    {"jac_rmatmul", [] { return std::vector<mxArray *>{J62(), testhost::dense(0, 2, {})}; },
     "shape", "jac_rmatmul: the row count 6 of J is not a multiple of the 0 rows of B."},
    {"jac_rmatmul", [] { return std::vector<mxArray *>{J62(), testhost::dense(4, 1, {1, 2, 3, 4})}; },
     "shape", "jac_rmatmul: the row count 6 of J is not a multiple of the 4 rows of B."},
    // 2^63 rows do not wrap 64 bits but are beyond a signed index.
    {"jac_rmatmul", [] { return std::vector<mxArray *>{sparseempty(Index(1) << 62, 1), testhost::dense(1, 2, {1, 2})}; },
     "size", "jac_rmatmul: the output's rows (rows of X times columns of B), 4611686018427387904 times 2, are more "
     "than the host can hold."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62()}; },
     "nargin", "jac_sum: expected 2, 4 or 6 inputs, C = jac_sum(J1, J2), C = jac_sum(J1, J2, a, b) or "
     "C = jac_sum(J1, J2, a, b, p1, p2); got 1."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), column(6)}; },
     "nargin", "jac_sum: expected 2, 4 or 6 inputs, C = jac_sum(J1, J2), C = jac_sum(J1, J2, a, b) or "
     "C = jac_sum(J1, J2, a, b, p1, p2); got 3."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), column(6), column(6), column(6)}; },
     "nargin", "jac_sum: expected 2, 4 or 6 inputs, C = jac_sum(J1, J2), C = jac_sum(J1, J2, a, b) or "
     "C = jac_sum(J1, J2, a, b, p1, p2); got 5."},
    {"jac_sum", [] { return std::vector<mxArray *>{testhost::dense(6, 2, std::vector<double>(12)), J62()}; },
     "class", "jac_sum: J1 must be a real sparse double matrix; got a 6-by-2 full double array."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), array(ClassId::Logical, true, false, 6, 2)}; },
     "class", "jac_sum: J2 must be a real sparse double matrix; got a 6-by-2 sparse logical array."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), array(ClassId::Double, true, true, 6, 2)}; },
     "class", "jac_sum: J2 must be a real sparse double matrix; got a 6-by-2 sparse complex double array."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), sparseempty(6, 3)}; },
     "shape", "jac_sum: J1 is 6 by 2 and J2 6 by 3; expected one size."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), sparseempty(5, 2)}; },
     "shape", "jac_sum: J1 is 6 by 2 and J2 5 by 2; expected one size."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), full32(), column(6)}; },
     "class", "jac_sum: a must be a real double or logical vector; got a 3-by-1 full int32 array."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), column(6), complexcolumn()}; },
     "class", "jac_sum: b must be a real double or logical vector; got a 3-by-1 full complex double array."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), column(5), column(6)}; },
     "shape", "jac_sum: a has 5 rows; expected 1 or the 6 rows of J1."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), column(6), sparseempty(6, 0)}; },
     "shape", "jac_sum: b must have a column; got a 6-by-0 sparse double array."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), column(6), column(2)}; },
     "shape", "jac_sum: b has 2 rows; expected 1 or the 6 rows of J1."},
    // Row indices as jac_rows reads them, and the gathered sizes.
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), column(1), column(1), testhost::dense(1, 2, {1.0, 7.0}), testhost::dense(0, 0, {})}; },
     "value", "jac_sum: p1(2) = 7 is not a row of J1: expected a whole number from 0 to 6."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), column(1), column(1), testhost::dense(0, 0, {}), testhost::dense(1, 2, {std::nan(""), 1.0})}; },
     "value", "jac_sum: p2(1) = NaN is not a row of J2: expected a whole number from 0 to 6."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), column(1), column(1), testhost::dense(1, 1, {1.5}), testhost::dense(1, 1, {1.0})}; },
     "value", "jac_sum: p1(1) = 1.5 is not a row of J1: expected a whole number from 0 to 6."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), column(1), column(1), testhost::dense(1, 1, {1.0}), J62()}; },
     "class", "jac_sum: p2 must be a real full double array; got a 6-by-2 sparse double array."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), column(1), column(1), testhost::dense(1, 3, {1.0, 2.0, 3.0}), testhost::dense(0, 0, {})}; },
     "shape", "jac_sum: J1(p1, :) is 3 by 2 and J2 6 by 2; expected one size."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), column(1), column(1), testhost::dense(3, 1, {1.0, 2.0, 3.0}), testhost::dense(1, 2, {6.0, 0.0})}; },
     "shape", "jac_sum: J1(p1, :) is 3 by 2 and J2(p2, :) 2 by 2; expected one size."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), sparseempty(2, 3), column(1), column(1), testhost::dense(1, 2, {1.0, 2.0}), testhost::dense(0, 0, {})}; },
     "shape", "jac_sum: J1(p1, :) is 2 by 2 and J2 2 by 3; expected one size."},
    {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), column(6), column(1), testhost::dense(1, 2, {1.0, 2.0}), testhost::dense(1, 2, {1.0, 2.0})}; },
     "shape", "jac_sum: a has 6 rows; expected 1 or the 2 rows of J1(p1, :)."},
    // Counts whose sum wraps: only the counts are read before the refusal.
    {"jac_sum", [] { return std::vector<mxArray *>{claimed(huge), claimed(huge)}; },
     "size", "jac_sum: J1 and J2 hold more entries together than the host can hold."},

    {"jac_stack", [] { return std::vector<mxArray *>{column(1)}; },
     "nargin", "jac_stack: expected 2 inputs or more, C = jac_stack(b, J1, ..., Jk); got 1."},
    {"jac_stack", [] { return std::vector<mxArray *>{J62(), J62()}; },
     "class", "jac_stack: b must be a real full double array; got a 6-by-2 sparse double array."},
    {"jac_stack", [] { return std::vector<mxArray *>{full32(), J62(), J62(), J62()}; },
     "class", "jac_stack: b must be a real full double array; got a 3-by-1 full int32 array."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 2, {6.0, 6.0}), J62()}; },
     "shape", "jac_stack: b must be a vector of one block length for each of the 1 parts; got 1 by 2."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(2, 2, {6, 6, 6, 6}), J62(), J62(), J62(), J62()}; },
     "shape", "jac_stack: b must be a vector of one block length for each of the 4 parts; got 2 by 2."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 2, {6.0, 1.5}), J62(), J62()}; },
     "value", "jac_stack: b(2) = 1.5 is not a block length: expected a whole number from 0 up."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::scalar(std::nan("")), J62()}; },
     "value", "jac_stack: b(1) = NaN is not a block length: expected a whole number from 0 up."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::scalar(-1.0), J62()}; },
     "value", "jac_stack: b(1) = -1 is not a block length: expected a whole number from 0 up."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::scalar(HUGE_VAL), J62()}; },
     "value", "jac_stack: b(1) = Inf is not a block length: expected a whole number from 0 up."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::scalar(18446744073709551616.0), J62()}; },
     "value", "jac_stack: b(1) = 1.8446744073709552e+19 is not a block length: expected a whole number from 0 up."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::scalar(6.0), testhost::dense(6, 2, std::vector<double>(12))}; },
     "class", "jac_stack: J1 must be a real sparse double matrix or []; got a 6-by-2 full double array."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 2, {6.0, 6.0}), J62(), array(ClassId::Logical, true, false, 6, 2)}; },
     "class", "jac_stack: J2 must be a real sparse double matrix; got a 6-by-2 sparse logical array."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 2, {6.0, 6.0}), J62(), array(ClassId::Double, true, true, 6, 2)}; },
     "class", "jac_stack: J2 must be a real sparse double matrix; got a 6-by-2 sparse complex double array."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 2, {0.0, 6.0}), testhost::dense(0, 1, {}), J62()}; },
     "class", "jac_stack: J1 must be a real sparse double matrix or []; got a 0-by-1 full double array."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 2, {0.0, 6.0}), array(ClassId::Logical, false, false, 0, 0), J62()}; },
     "class", "jac_stack: J1 must be a real sparse double matrix or []; got a 0-by-0 full logical array."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 2, {2.0, 1.0}), testhost::dense(0, 0, {}), testhost::dense(0, 0, {})}; },
     "class", "jac_stack: expected a sparse part among J1 to J2; got none."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 2, {6.0, 6.0}), J62(), sparseempty(6, 3)}; },
     "shape", "jac_stack: J2 has 3 columns and J1 2; expected one column count."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 2, {4.0, 3.0}), J62(), sparseempty(3, 2)}; },
     "shape", "jac_stack: J1 has 6 rows, not a multiple of b(1) = 4."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 2, {3.0, 0.0}), J62(), sparseempty(1, 2)}; },
     "shape", "jac_stack: J2 has 1 rows, not a multiple of b(2) = 0."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 3, {3.0, 2.0, 3.0}), J62(), testhost::dense(0, 0, {}), sparseempty(3, 2)}; },
     "shape", "jac_stack: J3 has 3 rows, b(3) times 1, and J1 b(1) times 2; expected one count of rounds."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 2, {0.0, 2.0}), sparseempty(0, 2), testhost::dense(0, 0, {})}; },
     "shape", "jac_stack: no sparse part has rows in b, so the rounds of the output are unknown."},
    // Counts whose sum wraps: only the counts are read before the refusal.
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 2, {4.0, 4.0}), claimed(huge), claimed(huge)}; },
     "size", "jac_stack: the parts hold more entries together than the host can hold."},
    {"jac_stack",
     [] { return std::vector<mxArray *>{testhost::dense(1, 2, {9223372036854775808.0, 9223372036854775808.0}), sparseempty(0, 1), testhost::dense(0, 0, {})}; },
     "size", "jac_stack: the block lengths in b sum to more than the host can hold."},
    {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 2, {1.0, 4611686018427387904.0}), sparseempty(4, 1), testhost::dense(0, 0, {})}; },
     "size", "jac_stack: the output's rows (rounds times the sum of b), 4 times 4611686018427387905, are more than the "
     "host can hold."},
};

// Runs each row of the table through the test host and compares the recorded outcome with the row.
// The checks are EXPECT ones, so a row that fails is reported and the rows after it still run.
TEST(Refusal, EveryCallOutsideTheContractIsRefusedBeforeAnOutputExists)
{
    // The row is taken by reference, as nothing in it changes; the arrays are made anew by
    // r.inputs() on each pass.
    for (const Refusal &r : refusals) {
        // The plug-in's name would not tell its many rows apart, so the expected message marks the
        // row that failed.
        SCOPED_TRACE(r.message);
        // The inputs are built here, inside the trace, so a failure while making them is also
        // reported under this row.
        testhost::Outcome o = run(r.plugin, r.inputs());
        // A refused call must leave through the host's error and not come back in the normal way,
        // even if it also reported the right text.
        EXPECT_FALSE(o.returned);
        // For the first row this spells jacmex:jac_rowscale:nargin. The std::string at the front
        // is needed, since two character pointers cannot be added.
        EXPECT_EQ(o.identifier, std::string("jacmex:") + r.plugin + ":" + r.reason);
        // Compares to the last character, which also checks how numbers are written:
        // 0.9999999999999999 must not be rounded to 1, and -0.0 must appear as 0.
        EXPECT_EQ(o.message, r.message);
        // The recorded calls are text, the function's name first and its arguments after it. rfind
        // with position 0 can match only at the very start, so npos means the call is not a
        // creation of a sparse output. An error raised after the output was made would give the
        // right message and still fail here.
        for (const std::string &c : o.calls) EXPECT_EQ(c.rfind("mxCreateSparse_730", 0), std::string::npos);
    }
}

// The largest capacity each size check lets through goes on to the host,
// which cannot give it and ends the call with its own error.
TEST(Refusal, TheLargestCapacityAllowedReachesTheHost)
{
    // At 8 bytes an entry, 2^61 - 1 entries take 2^64 - 8 bytes, the last size that fits 64 bits;
    // one entry more takes 2^64, which wraps to 0. Being prime, the count splits into factors only
    // as 1 times itself, hence the single present element in the jac_rowscale call. The same
    // number is written out in the creation strings below, so they must follow if the limit moves.
    const Index most = maxentries;  // 2^61 - 1, a prime: a broadcast of one present element
    // One call at the limit. Unlike Refusal it holds the arrays themselves, since each call is
    // made once and the table lives only as long as the test.
    struct Call {
        const char *plugin;
        // The inputs claim the largest count but store a single entry, so the plug-in has to ask
        // for its output before it reads any entry by that count.
        std::vector<mxArray *> in;
        // The host call expected last, as recorded: the function, then rows, columns, capacity and
        // the complexity flag, where 0 stands for real.
        const char *creation;
    };
    // Each call reaches the limit by its own road. In jac_transpose the output has as many entries
    // as J, and d = 1 divides the 4 rows. In jac_rowscale, v has 2 rows with one present element
    // and J a single row, so the capacity is 1 times the claimed count and the output is 2 by 1.
    // The refusal table holds the neighbours just above: 2^61 entries, and 2 times 2^60.
    const Call calls[] = {
        {"jac_transpose", {claimed(most), testhost::scalar(1.0)}, "mxCreateSparse_730 4 1 2305843009213693951 0"},
        {"jac_rowscale", {testhost::sparse(2, 1, {0, 1}, {1}, {1.0}), claimed(most, 1)},
         "mxCreateSparse_730 2 1 2305843009213693951 0"},
    };
    for (const Call &c : calls) {
        // Each plug-in appears once in this table, so its name is enough to mark the call.
        SCOPED_TRACE(c.plugin);
        testhost::Outcome o = run(c.plugin, c.in);
        // Passing the size check does not mean success: the host cannot give this much, so the
        // call still ends in an error.
        EXPECT_FALSE(o.returned);
        // The text has no plug-in name in front, which shows that the host raised it. A size check
        // that was one too strict would give the plug-in's own message about what the host can
        // hold, and fail here.
        EXPECT_EQ(o.message, "Out of memory.");
        // The creation must be the last effect on record, with the exact capacity: the host's
        // error ends the call, so nothing may follow it. A capacity that had been rounded or cut
        // down would show in this string.
        EXPECT_EQ(effects(o).back(), c.creation);
    }
}

// Inputs at the edges of what the plug-ins accept go through and give their
// result.
TEST(Refusal, EdgeInputsThatTheContractAcceptsGiveTheirResult)
{
    // A call that must succeed, with the matrix it must give. The inputs are again a recipe, so
    // that they are built under the trace of their own row.
    struct Accepted {
        const char *plugin;
        std::function<std::vector<mxArray *>()> inputs;
        // Built by fromcolumns from a row count and, for each column, its pairs of row and value.
        // A stored zero is written as a pair, such as {0, 0.0}, and so stays distinct from an
        // absent entry.
        Csc want;
    };
    // Two results traced. In jac_rmatmul with the full B {0, 0, 2}, the 6 rows of J62 make X 2 by
    // 3: row 0 is X(0,0) = 1 and gives 1 * 0 = 0, row 5 is X(1,2) = 2 and gives 2 * 2 = 4; in the
    // second column row 3 is X(1,1) and gives a stored 0 at row 1. In jac_stack with b = {1, 1}
    // there are 6 rounds of one row from J62 and one empty row, so row r moves to 2r: 0, 5 and 3
    // become 0, 10 and 6 of 12.
    const Accepted accepted[] = {
        {"jac_rowscale", [] { return std::vector<mxArray *>{testhost::dense(0, 0, {}), sparseempty(1, 3)}; },
         fromcolumns(0, {{}, {}, {}})},
        // Only v's first column is read.
        {"jac_rowscale",
         [] {
             // A 6-by-3 array in column-major order, 18 values in all. The 5.0 in the last two
             // columns is there to be noticed if it is ever read.
             std::vector<double> v(18, 5.0);
             // The first six values are the first column, the only one that may take part.
             for (int r = 0; r < 6; r++) v[r] = 2.0;
             // With 2.0 the entries 1, 2 and 1 of J62 become 2, 4 and 2. Had a later column been
             // read, 5, 10 and 5 would appear instead.
             return std::vector<mxArray *>{testhost::dense(6, 3, v), J62()};
         },
         fromcolumns(6, {{{0, 2.0}, {5, 4.0}}, {{3, 2.0}}})},
        // A sparse d of 3.5 acts as 3: rows 0, 3, 5 of a 3-by-2 X move to 0, 1, 5.
        {"jac_transpose", [] { return std::vector<mxArray *>{J62(), testhost::sparse(1, 1, {0, 1}, {0}, {3.5})}; },
         fromcolumns(6, {{{0, 1.0}, {5, 2.0}}, {{1, 1.0}}})},
        {"jac_transpose", [] { return std::vector<mxArray *>{sparseempty(0, 2), testhost::scalar(7.0)}; },
         fromcolumns(0, {{}, {}})},
        {"jac_matvec", [] { return std::vector<mxArray *>{sparseempty(0, 2), column(5)}; }, fromcolumns(0, {{}, {}})},
        // A sparse x of more rows than memory holds: its rows are searched, not mapped.
        {"jac_matvec", [] { return std::vector<mxArray *>{sparseempty(0, 3), sparseempty(huge, 1)}; },
         fromcolumns(0, {{}, {}, {}})},
        {"jac_matvec", [] { return std::vector<mxArray *>{sparseempty(huge, 1), sparseempty(huge, 1)}; },
         fromcolumns(1, {{}})},
        {"jac_lmatmul", [] { return std::vector<mxArray *>{sparseempty(3, 2), sparseempty(0, 4)}; },
         fromcolumns(0, {{}, {}, {}, {}})},
        // The most rows an output may have, 2^63 - 1.
        {"jac_rowscale", [] { return std::vector<mxArray *>{sparseempty(maxhostindex, 1), sparseempty(1, 2)}; },
         fromcolumns(maxhostindex, {{}, {}})},
        {"jac_lmatmul", [] { return std::vector<mxArray *>{sparseempty(maxhostindex, 1), sparseempty(1, 2)}; },
         fromcolumns(maxhostindex, {{}, {}})},
        // The last row of a J of 2^62 rows, a row of none, and rows 2^53 apart.
        {"jac_rows",
         [] {
             // The elements of p count from 1 and 0 asks for an empty row. So p(1) = 2^62 picks
             // the last row, huge - 1, whose 2.0 lands in output row 0; p(2) = 0 leaves output row
             // 1 empty; p(3) = 1 picks row 0, whose 1.0 lands in output row 2. The kept entries
             // thus come out in the opposite order to the one they are stored in. Nothing can be
             // sized by the row count here, since 2^62 rows would not fit in memory.
             return std::vector<mxArray *>{testhost::sparse(huge, 1, {0, 2}, {0, huge - 1}, {1.0, 2.0}),
                                           testhost::dense(1, 3, {4611686018427387904.0, 0.0, 1.0})};
         },
         fromcolumns(3, {{{0, 2.0}, {2, 1.0}}})},
        {"jac_rows", [] { return std::vector<mxArray *>{J62(), testhost::dense(0, 0, {})}; }, fromcolumns(0, {{}, {}})},
        {"jac_matmul", [] { return std::vector<mxArray *>{sparseempty(maxhostindex, 1), sparseempty(1, 2)}; },
         fromcolumns(maxhostindex, {{}, {}})},
        {"jac_matmul", [] { return std::vector<mxArray *>{sparseempty(3, 2), sparseempty(0, 4)}; },
         fromcolumns(0, {{}, {}, {}, {}})},
        {"jac_rmatmul", [] { return std::vector<mxArray *>{sparseempty(maxhostindex, 1), sparseempty(1, 1)}; },
         fromcolumns(maxhostindex, {{}})},
        // B of no columns: X*B has no elements.
        {"jac_rmatmul", [] { return std::vector<mxArray *>{J62(), testhost::dense(3, 0, {})}; }, fromcolumns(0, {{}, {}})},
        // A full B's zeros count as stored: 0 times J's entries.
        {"jac_rmatmul", [] { return std::vector<mxArray *>{J62(), testhost::dense(3, 1, {0, 0, 2})}; },
         fromcolumns(2, {{{0, 0.0}, {1, 4.0}}, {{1, 0.0}}})},
        {"jac_sum", [] { return std::vector<mxArray *>{sparseempty(0, 2), sparseempty(0, 2)}; }, fromcolumns(0, {{}, {}})},
        {"jac_sum", [] { return std::vector<mxArray *>{sparseempty(3, 0), sparseempty(3, 0), column(3), column(3)}; },
         fromcolumns(3, {})},
        // Scales of no rows, sparse and full, for matrices of none.
        {"jac_sum",
         [] {
             // Both scales have a column, though no rows in it. The column is what counts: a
             // 6-by-0 scale is refused in the table above, while 0 rows match the 0 rows of J1.
             return std::vector<mxArray *>{sparseempty(0, 2), sparseempty(0, 2), sparseempty(0, 1), testhost::dense(0, 1, {})};
         },
         fromcolumns(0, {{}, {}})},
        // Scales of one element, each for every row: J1 - J2 (every entry
        // of J62 is its own negative's), and a logical false, which takes no
        // part, beside a sparse stored 0, which does.
        {"jac_sum", [] { return std::vector<mxArray *>{J62(), J62(), column(1), testhost::scalar(-1.0)}; },
         fromcolumns(6, {{{0, 0.0}, {5, 0.0}}, {{3, 0.0}}})},
        {"jac_sum",
         [] {
             // The logical false keeps J1 out, so none of its three entries reach the output, not
             // even as zeros. The stored 0 of b does take part, but J2 has nothing for it to
             // scale, and the result is empty.
             return std::vector<mxArray *>{J62(), sparseempty(6, 2), testhost::denselogical(1, 1, {0}),
                                           testhost::sparse(1, 1, {0, 1}, {0}, {0.0})};
         },
         fromcolumns(6, {{}, {}})},
        {"jac_sum",
         [] {
             // The same scales with the matrices swapped. Now J62 stands under the sparse stored
             // 0, so its three entries are kept with the value 0.0, at rows 0, 5 and 3. Read with
             // the case before it, this shows that a false drops an entry and a stored zero keeps
             // it.
             return std::vector<mxArray *>{sparseempty(6, 2), J62(), testhost::denselogical(1, 1, {0}),
                                           testhost::sparse(1, 1, {0, 1}, {0}, {0.0})};
         },
         fromcolumns(6, {{{0, 0.0}, {5, 0.0}}, {{3, 0.0}}})},
        // No rows at all; a b of -0; a constant part interleaved; the most
        // rows an output may have.
        {"jac_stack",
         [] { return std::vector<mxArray *>{testhost::dense(1, 2, {0.0, 0.0}), sparseempty(0, 2), testhost::dense(0, 0, {})}; },
         fromcolumns(0, {{}, {}})},
        {"jac_stack", [] { return std::vector<mxArray *>{testhost::scalar(-0.0), sparseempty(0, 2)}; }, fromcolumns(0, {{}, {}})},
        {"jac_stack", [] { return std::vector<mxArray *>{testhost::dense(1, 2, {1.0, 1.0}), J62(), testhost::dense(0, 0, {})}; },
         fromcolumns(12, {{{0, 1.0}, {10, 2.0}}, {{6, 1.0}}})},
        {"jac_stack", [] { return std::vector<mxArray *>{testhost::scalar(1.0), sparseempty(maxhostindex, 1)}; },
         fromcolumns(maxhostindex, {{}})},
    };
    for (const Accepted &a : accepted) {
        // Several rows share a plug-in, so the trace narrows a failure down only to the plug-in;
        // the matrix compared tells which row it was.
        SCOPED_TRACE(a.plugin);
        testhost::Outcome o = run(a.plugin, a.inputs());
        // ASSERT and not EXPECT: the output is meaningful only after a normal return, so a refused
        // call stops the test here, before o.out is looked at. The message of the unexpected
        // refusal is printed with the failure.
        ASSERT_TRUE(o.returned) << o.message;
        // The results include matrices without rows, without columns and with 2^63 - 1 rows, so
        // the comparison has to go by the stored entries and never by walking the rows.
        EXPECT_TRUE(samematrix(o.out, a.want));
    }
}

// Sparse inputs made by other code may break the storage rules: each such
// call is refused as malformed, in either host, with nothing left behind,
// where it once read out of bounds or recursed a column's length deep.
TEST(Refusal, MalformedSparseInputsAreRefused)
{
    // Also above 2^32 = 4294967296, so it does not survive a cut to 32 bits. Used unchecked as a
    // position in an array of 6 elements it would land gigabytes past the end.
    const Index wild = 6000000000;  // a row far past any row count here
    // Makes an m-by-1 sparse matrix with the rows in the order given, without sorting or checking
    // them, since the faults under test are in that order. The single column spans all the
    // entries, so its column starts are sound and any fault lies in the rows alone.
    auto onecolumn = [](Index m, std::vector<Index> rows) {
        // Every value is 1.0, as no case gets as far as a result. The values are as many as the
        // rows, so the arrays agree in length even where the rows are wrong.
        return testhost::sparse(m, 1, {0, rows.size()}, rows, std::vector<double>(rows.size(), 1.0));
    };
    // A 4-by-3 matrix whose column starts rise by one from 1. The columns hold 20, 30 and 40 at
    // rows 1, 2 and 3, and the 10.0 at position 0 lies before the first column. Starts and rows
    // both ascend and each row is below 4, so a check of order alone would find nothing: only the
    // first start itself gives the fault away.
    auto startspast0 = [] { return testhost::sparse(4, 3, {1, 2, 3, 4}, {0, 1, 2, 3}, {10.0, 20.0, 30.0, 40.0}); };
    // One malformed call. Identifier and message have the same form for all of them, so a row
    // needs to say only which input the plug-in blames.
    struct Malformed {
        const char *plugin;
        std::function<std::vector<mxArray *>()> inputs;
        // The words the message puts before the fault. A first column that starts past 0 is tied
        // to one input by name, even when the other is sparse too. Faults in the rows, found while
        // two or more sparse inputs are being combined, are laid on all of them: v with rows {1,
        // 2} is sound beside J with rows {0, 7}, and the message still says "v or J".
        const char *what;
    };
    // The recipes capture by reference and use the helpers above, so they may be called only while
    // this test is running. Faults come in a few kinds: a row at or past the row count, such as 6
    // of 6; rows that fall, {3, 1}; a repeated row, {2, 2}; and starts {0, 2, 1}, where the second
    // column would run from 2 back to 1. In the jac_sum case that blames b, the 4 rows of the
    // scale would not fit J1 either, so the check of the start has to come before that of the
    // size.
    const Malformed cases[] = {
        {"jac_rowscale", [&] { return std::vector<mxArray *>{column(6), onecolumn(6, {0, wild})}; }, "J"},
        {"jac_rowscale", [&] { return std::vector<mxArray *>{column(6), onecolumn(6, {6})}; }, "J"},
        {"jac_rowscale", [&] { return std::vector<mxArray *>{column(6), onecolumn(6, {3, 1})}; }, "J"},  // rows kept as given
        {"jac_rowscale", [&] { return std::vector<mxArray *>{column(6), onecolumn(6, {2, 2})}; }, "J"},
        {"jac_rowscale",
         [&] { return std::vector<mxArray *>{column(6), testhost::sparse(6, 2, {0, 2, 1}, {0, 1}, {1.0, 1.0})}; }, "J"},
        // A sparse v: through the position map, the search and the broadcast.
        {"jac_rowscale", [&] { return std::vector<mxArray *>{onecolumn(6, {1, wild}), onecolumn(6, {0, 1, 2})}; },
         "v or J"},
        {"jac_rowscale", [&] { return std::vector<mxArray *>{onecolumn(6, {1, 1}), onecolumn(6, {0, 1, 2})}; },
         "v or J"},
        {"jac_rowscale", [&] { return std::vector<mxArray *>{onecolumn(6, {4, 2}), onecolumn(1, {0})}; }, "v or J"},
        {"jac_rowscale", [&] { return std::vector<mxArray *>{onecolumn(6, {2, 2}), onecolumn(1, {0})}; }, "v or J"},
        {"jac_rowscale", [&] { return std::vector<mxArray *>{onecolumn(6, {1, 2}), onecolumn(6, {0, 7})}; }, "v or J"},
        // A first column that starts past 0, whose entries before it belong
        // to no column (J of 4 by 3 with 4 entries, one in each column but
        // the one before the start), in every plug-in and every sparse
        // input; and a v whose first column ends past its count.
        {"jac_rowscale", [&] { return std::vector<mxArray *>{column(4), startspast0()}; }, "J"},
        {"jac_rowscale", [&] { return std::vector<mxArray *>{startspast0(), onecolumn(1, {0})}; }, "v"},
        {"jac_rowscale",
         [&] { return std::vector<mxArray *>{testhost::sparse(6, 2, {0, 3, 1}, {0}, {1.0}), onecolumn(1, {0})}; }, "v"},
        {"jac_rowscale",
         [&] { return std::vector<mxArray *>{column(6), testhost::sparse(6, 0, {2}, {0, 1}, {1.0, 1.0})}; }, "J"},

        {"jac_transpose", [&] { return std::vector<mxArray *>{onecolumn(6, {0, wild}), testhost::scalar(2.0)}; }, "J"},
        {"jac_transpose", [&] { return std::vector<mxArray *>{onecolumn(6, {1, 6}), testhost::scalar(2.0)}; }, "J"},
        {"jac_transpose", [&] { return std::vector<mxArray *>{startspast0(), testhost::scalar(2.0)}; }, "J"},
        {"jac_transpose", [&] { return std::vector<mxArray *>{onecolumn(6, std::vector<Index>(40, 6)), testhost::scalar(1.0)}; },
         "J"},
        // Many copies of one row, short and long: the long ones would take
        // the quicksort a column's length deep.
        {"jac_transpose", [&] { return std::vector<mxArray *>{onecolumn(6, {2, 2}), testhost::scalar(1.0)}; }, "J"},
        {"jac_transpose", [&] { return std::vector<mxArray *>{onecolumn(6, {3, 1, 3}), testhost::scalar(3.0)}; }, "J"},
        // A column of 9 to 17 rows, ascending but for one repeat: not placed
        // by the count of the smaller rows, which takes distinct rows.
        {"jac_transpose",
         [&] { return std::vector<mxArray *>{onecolumn(20, {0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10}), testhost::scalar(4.0)}; },
         "J"},
        {"jac_transpose",
         [&] { return std::vector<mxArray *>{onecolumn(6, std::vector<Index>(1000000, 0)), testhost::scalar(1.0)}; },
         "J"},
        {"jac_transpose",
         [&] { return std::vector<mxArray *>{testhost::sparse(6, 2, {1, 1, 1}, {0}, {1.0}), testhost::scalar(1.0)}; },
         "J"},
        {"jac_transpose",
         [&] { return std::vector<mxArray *>{testhost::sparse(6, 2, {0, 2, 1}, {0, 1}, {1.0, 1.0}), testhost::scalar(1.0)}; },
         "J"},

        {"jac_matvec", [&] { return std::vector<mxArray *>{onecolumn(6, {0, wild}), column(3)}; }, "J"},
        {"jac_matvec", [&] { return std::vector<mxArray *>{onecolumn(6, std::vector<Index>(40, 6)), column(3)}; }, "J"},
        {"jac_matvec",
         [&] { return std::vector<mxArray *>{testhost::sparse(6, 2, {0, 2, 1}, {0, 1}, {1.0, 1.0}), column(3)}; }, "J"},
        // A column of more than 8 rows that starts past J's rows and ends
        // within them: not read as rows that ascend.
        {"jac_matvec", [&] { return std::vector<mxArray *>{onecolumn(6, {wild, 0, 1, 2, 3, 4, 5, 0, 1}), column(3)}; },
         "J"},
        {"jac_matvec",
         [&] { return std::vector<mxArray *>{onecolumn(6, {wild, 0, 1, 2, 3, 4, 5, 0, 1}), onecolumn(3, {0, 1, 2})}; },
         "J or x"},
        // A sparse x mapped by its rows.
        {"jac_matvec", [&] { return std::vector<mxArray *>{onecolumn(6, {0, 1, 2, 3}), onecolumn(3, {0, wild})}; },
         "J or x"},
        {"jac_matvec", [&] { return std::vector<mxArray *>{onecolumn(6, {0, 1, 2, 3}), onecolumn(3, {2, 1})}; },
         "J or x"},
        {"jac_matvec", [&] { return std::vector<mxArray *>{onecolumn(6, {0, 1, 2, 3}), onecolumn(3, {1, 1})}; },
         "J or x"},
        {"jac_matvec", [&] { return std::vector<mxArray *>{startspast0(), column(2)}; }, "J"},
        {"jac_matvec", [&] { return std::vector<mxArray *>{onecolumn(4, {0, 1}), startspast0()}; }, "x"},
        {"jac_matvec",
         [&] { return std::vector<mxArray *>{onecolumn(6, {0, 1}), testhost::sparse(3, 2, {0, 3, 1}, {0}, {1.0})}; }, "x"},

        {"jac_lmatmul", [&] { return std::vector<mxArray *>{onecolumn(2, {0, 1}), onecolumn(6, {0, wild})}; }, "A or J"},
        {"jac_lmatmul", [&] { return std::vector<mxArray *>{onecolumn(2, {0, 2}), onecolumn(6, {0, 3})}; }, "A or J"},
        {"jac_lmatmul", [&] { return std::vector<mxArray *>{onecolumn(2, {wild}), onecolumn(1, {0})}; }, "A or J"},
        {"jac_lmatmul", [&] { return std::vector<mxArray *>{startspast0(), onecolumn(3, {0, 1, 2})}; }, "A"},
        {"jac_lmatmul", [&] { return std::vector<mxArray *>{onecolumn(2, {0, 1}), startspast0()}; }, "J"},

        // A slice, a permutation, repeats in p and rows far apart: each way
        // of finding a row leans on the rows' order.
        {"jac_rows", [&] { return std::vector<mxArray *>{onecolumn(6, {0, wild}), column(6)}; }, "J"},
        {"jac_rows", [&] { return std::vector<mxArray *>{onecolumn(6, {3, 1}), testhost::dense(1, 2, {2.0, 3.0})}; }, "J"},
        {"jac_rows", [&] { return std::vector<mxArray *>{onecolumn(6, {2, 2}), testhost::dense(1, 2, {3.0, 1.0})}; }, "J"},
        {"jac_rows", [&] { return std::vector<mxArray *>{onecolumn(6, {4, 1}), testhost::dense(1, 3, {5.0, 5.0, 2.0})}; },
         "J"},
        {"jac_rows", [&] { return std::vector<mxArray *>{onecolumn(huge, {5, 1}), testhost::dense(1, 2, {huge, 2.0})}; },
         "J"},
        {"jac_rows", [&] { return std::vector<mxArray *>{startspast0(), column(2)}; }, "J"},
        {"jac_rows",
         [&] { return std::vector<mxArray *>{testhost::sparse(6, 2, {0, 2, 1}, {0, 1}, {1.0, 1.0}), column(1)}; }, "J"},
        {"jac_matmul", [&] { return std::vector<mxArray *>{onecolumn(2, {0, 1}), onecolumn(6, {0, wild})}; }, "A or J"},
        {"jac_matmul", [&] { return std::vector<mxArray *>{onecolumn(2, {0, wild}), onecolumn(1, {0})}; }, "A or J"},
        // A's rows must ascend strictly: its products are laid down in their order.
        {"jac_matmul", [&] { return std::vector<mxArray *>{onecolumn(3, {2, 1}), onecolumn(1, {0})}; }, "A or J"},
        {"jac_matmul", [&] { return std::vector<mxArray *>{onecolumn(3, {1, 1}), onecolumn(1, {0})}; }, "A or J"},
        {"jac_matmul",
         [&] { return std::vector<mxArray *>{onecolumn(2, {0}), testhost::sparse(1, 2, {0, 2, 1}, {0, 0}, {1.0, 1.0})}; },
         "A or J"},
        {"jac_matmul", [&] { return std::vector<mxArray *>{startspast0(), onecolumn(3, {0, 1, 2})}; }, "A"},
        {"jac_matmul", [&] { return std::vector<mxArray *>{onecolumn(2, {0, 1}), startspast0()}; }, "J"},

        {"jac_rmatmul", [&] { return std::vector<mxArray *>{onecolumn(6, {0, wild}), column(3)}; }, "J"},
        {"jac_rmatmul", [&] { return std::vector<mxArray *>{onecolumn(6, {0, 6}), column(3)}; }, "J"},
        {"jac_rmatmul", [&] { return std::vector<mxArray *>{onecolumn(6, {0, 1}), onecolumn(3, {0, wild})}; }, "J or B"},
        {"jac_rmatmul", [&] { return std::vector<mxArray *>{onecolumn(6, {0, 1}), onecolumn(3, {2, 1})}; }, "J or B"},
        {"jac_rmatmul", [&] { return std::vector<mxArray *>{onecolumn(6, {0, 1}), onecolumn(3, {1, 1})}; }, "J or B"},
        {"jac_rmatmul",
         [&] { return std::vector<mxArray *>{onecolumn(6, {0, 1}), testhost::sparse(3, 2, {0, 3, 1}, {0}, {1.0})}; },
         "J or B"},
        {"jac_rmatmul", [&] { return std::vector<mxArray *>{startspast0(), column(2)}; }, "J"},
        {"jac_rmatmul", [&] { return std::vector<mxArray *>{onecolumn(4, {0, 1}), startspast0()}; }, "B"},
        // Either input, in the merge, the comparison of equal rows and the
        // scaled merge; a sparse scale's rows.
        {"jac_sum", [&] { return std::vector<mxArray *>{onecolumn(6, {0, wild}), onecolumn(6, {1})}; }, "J1 or J2"},
        {"jac_sum", [&] { return std::vector<mxArray *>{onecolumn(6, {1}), onecolumn(6, {3, 2})}; }, "J1 or J2"},
        {"jac_sum", [&] { return std::vector<mxArray *>{onecolumn(6, {2, 2}), onecolumn(6, {2, 2})}; }, "J1 or J2"},
        {"jac_sum", [&] { return std::vector<mxArray *>{onecolumn(6, {1, 6}), onecolumn(6, {1, 6})}; }, "J1 or J2"},
        {"jac_sum", [&] { return std::vector<mxArray *>{onecolumn(6, {4, 1}), onecolumn(6, {4, 5})}; }, "J1 or J2"},
        {"jac_sum",
         [&] { return std::vector<mxArray *>{testhost::sparse(6, 2, {0, 2, 1}, {0, 1}, {1.0, 1.0}), J62()}; },
         "J1 or J2"},
        {"jac_sum", [&] { return std::vector<mxArray *>{startspast0(), startspast0()}; }, "J1"},
        {"jac_sum", [&] { return std::vector<mxArray *>{onecolumn(6, {0, 1}), onecolumn(6, {5, 0}), column(6), column(6)}; },
         "J1 or J2"},
        {"jac_sum",
         [&] { return std::vector<mxArray *>{onecolumn(6, {0}), onecolumn(6, {1}), column(6), onecolumn(6, {3, 3})}; },
         "J1, J2, a or b"},
        {"jac_sum",
         [&] { return std::vector<mxArray *>{onecolumn(6, {0}), onecolumn(6, {1}), onecolumn(6, {1, wild}), column(6)}; },
         "J1, J2, a or b"},
        {"jac_sum",
         [&] { return std::vector<mxArray *>{onecolumn(6, {0}), onecolumn(6, {1}), column(6), startspast0()}; }, "b"},

        // One part, straight and by rounds; parts merged by rounds, on the
        // stack and past it; column starts that decrease.
        {"jac_stack", [&] { return std::vector<mxArray *>{testhost::scalar(6.0), onecolumn(6, {0, wild})}; }, "the sparse part"},
        {"jac_stack", [&] { return std::vector<mxArray *>{testhost::scalar(2.0), onecolumn(6, {4, 1})}; }, "the sparse part"},
        {"jac_stack", [&] { return std::vector<mxArray *>{testhost::scalar(2.0), onecolumn(6, {6})}; }, "the sparse part"},
        {"jac_stack",
         [&] { return std::vector<mxArray *>{testhost::dense(1, 2, {6.0, 6.0}), onecolumn(6, {0}), onecolumn(6, {3, 1})}; },
         "a sparse part"},
        {"jac_stack",
         [&] { return std::vector<mxArray *>{testhost::dense(1, 2, {1.0, 1.0}), onecolumn(6, {2, 2}), onecolumn(6, {0})}; },
         "a sparse part"},
        {"jac_stack",
         [&] { return std::vector<mxArray *>{testhost::dense(1, 2, {1.0, 1.0}), onecolumn(6, {0}), onecolumn(6, {1, 6})}; },
         "a sparse part"},
        {"jac_stack",
         [&] {
             // Seventeen parts of block length 1, where the other jac_stack cases of this table
             // have one or two. Parts of 6 rows each give 6 rounds, and b needs exactly one
             // element for each part.
             std::vector<mxArray *> in{testhost::dense(1, 17, std::vector<double>(17, 1.0))};
             // Sixteen sound parts, each with an entry in its first and its last row, so that each
             // still has something to merge in the last round.
             for (int i = 0; i < 16; i++) in.push_back(onecolumn(6, {0, 5}));
             // The fault is in the last part only, with row 3 stored before row 1. A merge that
             // checked just its first parts would let this through.
             in.push_back(onecolumn(6, {3, 1}));
             return in;
         },
         "a sparse part"},
        {"jac_stack",
         [&] { return std::vector<mxArray *>{testhost::scalar(6.0), testhost::sparse(6, 2, {0, 2, 1}, {0, 1}, {1.0, 1.0})}; },
         "the sparse part"},
        {"jac_stack", [&] { return std::vector<mxArray *>{testhost::dense(1, 2, {1.0, 4.0}), testhost::dense(0, 0, {}), startspast0()}; }, "J2"},
    };
    // Both hosts must refuse in the same words. The inputs are rebuilt by each c.inputs() call, so
    // the second host never sees arrays the first run has used.
    for (testhost::Personality host : {testhost::Personality::Matlab, testhost::Personality::Octave})
        for (const Malformed &c : cases) {
            // Plug-in and blamed input repeat across rows, so the trace adds the row's position in
            // the table, taken as the distance from its start and counted from 0, and the host.
            SCOPED_TRACE(::testing::Message() << c.plugin << " " << (&c - cases) << (host == testhost::Personality::Octave ? " Octave" : " MATLAB"));
            // A fresh set of options for each run; everything but the host stays at its default.
            testhost::Options options;
            options.host = host;
            testhost::Outcome o = run(c.plugin, c.inputs(), options);
            // A malformed input must not yield a result, even one that happens to look right.
            EXPECT_FALSE(o.returned);
            // The reason is always malformed, whatever the fault: bad starts, bad order and a row
            // out of range are not told apart.
            EXPECT_EQ(o.identifier, std::string("jacmex:") + c.plugin + ":malformed");
            // The sentence lists each rule that may have been broken, since the check does not say
            // which one was. Only the plug-in and the blamed input vary, so a new wording in the
            // plug-ins has to be made here once.
            EXPECT_EQ(o.message, std::string(c.plugin) + ": " + c.what +
                                     " is not a well-formed sparse matrix: its first column does not start at 0, "
                                     "its column starts decrease, or the row indices of a column do not ascend "
                                     "strictly below its row count.");
        }
}

// What the plug-ins do not lean on stays accepted: jac_transpose and
// jac_matvec sort whatever order distinct rows come in, short or long.
TEST(Refusal, RowsOutOfOrderWhereTheyDoNotMatterGiveTheSortedResult)
{
    // The seed is fixed, so a failing order comes back on the next run with the same standard
    // library. Another library may shuffle differently from the same generator, so nothing below
    // may depend on one particular order.
    std::mt19937_64 g(9);
    // The lengths are chosen to take different ways of sorting a column: 12 lies in the range of 9
    // to 17 rows that a case above describes as placed by counting the smaller rows, 5 lies below
    // it and 300 well above.
    for (Index len : {Index(5), Index(12), Index(300)}) {
        SCOPED_TRACE(len);
        std::vector<Index> rows(len);
        // Even rows from 0 to 2 * len - 2: distinct, as a repeat would be refused as malformed,
        // and with gaps, so that a row number cannot be mistaken for its position in the column.
        for (Index r = 0; r < len; r++) rows[r] = 2 * r;
        // Starts as a matrix of 2 * len rows with one empty column, which is then filled by hand.
        // The row count is even for every len, so 2 divides it, as both calls below need.
        Csc sorted = fromcolumns(2 * len, {{}});
        // Each value names its row: row 4 carries 4.5. If a sort moved the rows without their
        // values, the results would differ. Halves this small also add exactly in a double, so the
        // order of an addition cannot change a sum.
        for (Index r : rows) sorted.ir.push_back(r), sorted.pr.push_back(static_cast<double>(r) + 0.5);
        // The entries were appended behind the back of fromcolumns, which made the column empty,
        // so its end has to be set to len by hand. Without this the matrix would still claim no
        // entries.
        sorted.jc = {0, len};
        // Copied only once sorted is complete, so the two share size, column starts and set of
        // entries and can differ in nothing but the order.
        Csc shuffled = sorted;
        std::vector<Index> order(len);
        // The identity order, to be permuted in the next step. Shuffling positions, and not the
        // rows themselves, lets one permutation serve two arrays.
        for (Index r = 0; r < len; r++) order[r] = r;
        // Even if the shuffle left the entries as they were, the test would hold; it would merely
        // check less.
        std::shuffle(order.begin(), order.end(), g);
        // Rows and values move by the same permutation, so each pair stays together: if order[0]
        // is 3, the first entry becomes row 6 with the value 6.5. Moving them apart would make a
        // different matrix, and the comparison below would be meaningless.
        for (Index r = 0; r < len; r++) shuffled.ir[r] = sorted.ir[order[r]], shuffled.pr[r] = sorted.pr[order[r]];
        for (const char *name : {"jac_transpose", "jac_matvec"}) {
            SCOPED_TRACE(name);
            // Builds the second argument anew for each call, so the two runs share no array. It is
            // d = 2 for jac_transpose and a column of two ones for jac_matvec. Both go evenly into
            // 2 * len rows; with d = 2 the even row r moves to r / 2, so for len = 5 the rows 0,
            // 2, 4, 6, 8 become 0 to 4.
            auto second = [&] { return std::string(name) == "jac_transpose" ? testhost::scalar(2.0) : column(2); };
            // The reference comes from the plug-in itself, given the ascending rows. This test
            // therefore checks that order makes no difference, not that the result is right.
            testhost::Outcome want = run(name, {testhost::sparse(sorted), second()});
            // The same entries in shuffled order. The rows are distinct and in range, so they must
            // be sorted and not refused as malformed.
            testhost::Outcome got = run(name, {testhost::sparse(shuffled), second()});
            // Stops here if the shuffled input was refused, since there would be no output to
            // compare, and prints the refusal.
            ASSERT_TRUE(got.returned) << got.message;
            // The two outputs must agree with each other, so the output's rows have to come out in
            // order however the input's were stored.
            EXPECT_TRUE(samematrix(got.out, want.out));
        }
    }
}

}  // namespace
