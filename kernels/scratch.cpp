/*
 * Keeps a reusable key and value buffer pair, replaced only when too small.
 */
#include "kernels/kernels.h"

void takescratch(Scratch &s, Index n)
{
    if (n <= s.cap) return;
    // Growing drops the old contents; nothing is copied over.
    releasescratch(s);
    s.key = static_cast<Index *>(s.memory->take(s.memory->context, n * sizeof(Index)));
    s.value = static_cast<double *>(s.memory->take(s.memory->context, n * sizeof(double)));
    s.cap = n;
}

void releasescratch(Scratch &s)
{
    if (!s.cap) return;
    s.memory->give(s.memory->context, s.key);
    s.memory->give(s.memory->context, s.value);
    // With cap 0, a second release does nothing.
    s.cap = 0;
}
