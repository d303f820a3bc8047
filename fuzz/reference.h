// Plain references for the plug-ins on triplets (row, column, value):
// no dense arrays, since sizes reach 2^63, and contributions added in the
// order they are generated, the first stored unchanged, so that a wrong value
// is found as surely as a crash.
#ifndef JAC_FUZZ_REFERENCE_H
#define JAC_FUZZ_REFERENCE_H

#include <map>
#include <vector>

#include "testhost/testhost.h"

namespace reference {

using testhost::Csc;

// A column under construction: row -> value, rows kept sorted.
struct Column {
    std::map<Index, double> entries;
    void add(Index row, double product)
    {
        auto it = entries.find(row);
        if (it == entries.end()) entries.emplace(row, product);
        else it->second = product + it->second;
    }
};

inline Csc assemble(Index m, const std::vector<Column> &cols)
{
    Csc c;
    c.m = m;
    c.n = cols.size();
    c.jc.push_back(0);
    for (const Column &col : cols) {
        for (auto &e : col.entries) {
            c.ir.push_back(e.first);
            c.pr.push_back(e.second);
        }
        c.jc.push_back(c.ir.size());
    }
    return c;
}

// A constant vector's first column: the factor of each present row.
typedef std::map<Index, double> Factors;

inline Csc rowscale(Index m0, const Factors &v, const Csc &J)
{
    std::vector<Column> cols(J.n);
    for (Index i = 0; i < J.n; i++) {
        if (J.m == 1) {
            if (J.jc[i] == J.jc[i + 1]) continue;
            for (auto &f : v) cols[i].add(f.first, f.second * J.pr[J.jc[i]]);
        } else {
            for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
                auto f = v.find(J.ir[p]);
                if (f != v.end()) cols[i].add(J.ir[p], f->second * J.pr[p]);
            }
        }
    }
    return assemble(m0, cols);
}

// diag(a) * J1 + diag(b) * J2, each scale's factors given only where it
// takes part; unscaled (J1 + J2) where scaled is false.
inline Csc sum(const Csc &J1, const Csc &J2, bool scaled, const Factors &a, const Factors &b)
{
    std::vector<Column> cols(J1.n);
    for (Index i = 0; i < J1.n; i++)
        for (int k = 0; k < 2; k++) {
            const Csc &J = k ? J2 : J1;
            const Factors &v = k ? b : a;
            for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
                auto f = v.find(J.ir[p]);
                if (!scaled) cols[i].add(J.ir[p], J.pr[p]);
                else if (f != v.end()) cols[i].add(J.ir[p], f->second * J.pr[p]);
            }
        }
    return assemble(J1.m, cols);
}

inline Csc transpose(const Csc &J, Index d)
{
    Index a = J.m / d;
    std::vector<Column> cols(J.n);
    for (Index i = 0; i < J.n; i++)
        for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) cols[i].add((J.ir[p] % d) * a + J.ir[p] / d, J.pr[p]);
    return assemble(a * d, cols);
}

inline Csc matvec(const Csc &J, Index m1, const Factors &x)
{
    Index b = J.m / m1;
    std::vector<Column> cols(J.n);
    for (Index i = 0; i < J.n; i++)
        for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
            auto f = x.find(J.ir[p] / b);
            if (f != x.end()) cols[i].add(J.ir[p] % b, J.pr[p] * f->second);
        }
    return assemble(b, cols);
}

inline Csc lmatmul(const Csc &A, const Csc &J)
{
    Index nx = J.m / A.n;
    std::vector<Column> cols(J.n);
    for (Index i = 0; i < J.n; i++)
        for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
            Index k = J.ir[p] / nx, b = J.ir[p] % nx;
            for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) cols[i].add(b * A.m + A.ir[s], J.pr[p] * A.pr[s]);
        }
    return assemble(nx * A.m, cols);
}

// J(p, :) for 1-based rows p, a 0 giving a row of none.
inline Csc rows(const Csc &J, const std::vector<double> &p)
{
    std::vector<Column> cols(J.n);
    for (Index i = 0; i < J.n; i++) {
        std::map<Index, double> column;
        for (Index e = J.jc[i]; e < J.jc[i + 1]; e++) column.emplace(J.ir[e], J.pr[e]);
        for (Index k = 0; k < p.size(); k++) {
            auto at = p[k] != 0.0 ? column.find(static_cast<Index>(p[k]) - 1) : column.end();
            if (at != column.end()) cols[i].add(k, at->second);
        }
    }
    return assemble(p.size(), cols);
}

// The parts stacked round by round: part i's row o * b[i] + w is row
// o * B + (b[0] + ... + b[i-1]) + w, B the sum of b; a part of no matrix
// (NULL) holds no entries.
inline Csc stack(const std::vector<Index> &b, const std::vector<const Csc *> &parts, Index rounds, Index n)
{
    Index B = 0;
    for (Index length : b) B += length;
    std::vector<Column> cols(n);
    for (Index i = 0, off = 0; i < parts.size(); off += b[i], i++)
        if (parts[i])
            for (Index j = 0; j < n; j++)
                for (Index e = parts[i]->jc[j]; e < parts[i]->jc[j + 1]; e++) {
                    Index r = parts[i]->ir[e];
                    cols[j].add(r / b[i] * B + off + r % b[i], parts[i]->pr[e]);
                }
    return assemble(rounds * B, cols);
}

// J's row w is element (w mod Na, w div Na) of X, column-major.
inline Csc matmul(const Csc &A, const Csc &J)
{
    Index q = J.m / A.n;
    std::vector<Column> cols(J.n);
    for (Index i = 0; i < J.n; i++)
        for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
            Index k = J.ir[p] % A.n, b = J.ir[p] / A.n;
            for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) cols[i].add(b * A.m + A.ir[s], J.pr[p] * A.pr[s]);
        }
    return assemble(q * A.m, cols);
}

// B of n rows and q columns, every element of a full one stored: J's row
// i + m*k meets B's row k, landing on rows i + m*j.
inline Csc rmatmul(const Csc &J, const Csc &B)
{
    Index m = J.m / B.m;
    std::vector<std::vector<std::pair<Index, double>>> rowsofb(B.m);
    for (Index j = 0; j < B.n; j++)
        for (Index s = B.jc[j]; s < B.jc[j + 1]; s++) rowsofb[B.ir[s]].push_back({j, B.pr[s]});
    std::vector<Column> cols(J.n);
    for (Index i = 0; i < J.n; i++)
        for (Index p = J.jc[i]; p < J.jc[i + 1]; p++)
            for (auto &e : rowsofb[J.ir[p] / m]) cols[i].add(J.ir[p] % m + m * e.first, J.pr[p] * e.second);
    return assemble(m * B.n, cols);
}

}  // namespace reference

#endif
