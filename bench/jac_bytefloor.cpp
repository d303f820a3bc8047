// jac_bytefloor(readbytes, writebytes, work, calls): what moving the bytes
// of calls calls costs and nothing more, the host's cost of a call left out.
// Each move reads readbytes bytes of a block that stays in memory from move
// to move, as a call's inputs do, and writes writebytes bytes into a block of
// its own made for the move, as a call's output is: both cut into the ranges
// a kernel cuts, each range a memcpy of the bytes the two share and a read or
// a fill of the rest. The threads are those a plug-in's call of work entries
// gets (JACMEX_THREADS, the same gate), on the plug-ins' own runner.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "host/gateway.h"

struct Move {
    const unsigned char *from;
    unsigned char *to;
    size_t readbytes, writebytes;
    Index ranges;
    uint64_t sink[mostranges];  // what each range read past the copy, so that no read is left out
};

// The first byte of range r of total bytes cut into ranges pieces, total * r
// / ranges without the product.
static size_t cut(size_t total, Index r, Index ranges)
{
    size_t k = static_cast<size_t>(r), n = static_cast<size_t>(ranges);
    return total / n * k + total % n * k / n;
}

static void moverange(void *context, Index r, unsigned)
{
    Move &m = *static_cast<Move *>(context);
    size_t readfirst = cut(m.readbytes, r, m.ranges), readend = cut(m.readbytes, r + 1, m.ranges);
    size_t writefirst = cut(m.writebytes, r, m.ranges), writeend = cut(m.writebytes, r + 1, m.ranges);
    size_t reads = readend - readfirst, writes = writeend - writefirst, both = reads < writes ? reads : writes;
    memcpy(m.to + writefirst, m.from + readfirst, both);
    memset(m.to + writefirst + both, 0, writes - both);
    uint64_t sum = 0, word;
    for (size_t b = readfirst + both; b + sizeof word <= readend; b += sizeof word) {
        memcpy(&word, m.from + b, sizeof word);
        sum ^= word;
    }
    m.sink[r] = sum;
}

// The block read, kept from call to call and grown as needed, written once
// so that its pages are in memory.
static unsigned char *source = nullptr;
static size_t sourcebytes = 0;

JAC_EXPORT void mexFunction(int, mxArray *[], int nrhs, const mxArray *prhs[])
{
    nameplugin("jac_bytefloor");
    if (nrhs != 4) raiseerror("jac_bytefloor: takes the bytes read and written, the entries of work and the calls");
    double readbytes = mxGetScalar(prhs[0]), writebytes = mxGetScalar(prhs[1]), work = mxGetScalar(prhs[2]);
    double calls = mxGetScalar(prhs[3]);
    if (!(readbytes >= 0 && writebytes >= 0 && work >= 0 && calls >= 0 && readbytes < 1e15 && writebytes < 1e15 &&
          work < 1e15 && calls < 1e15))
        raiseerror("jac_bytefloor: the bytes, the work and the calls must be numbers from 0 below 1e15");
    Move m = {};
    m.readbytes = static_cast<size_t>(readbytes);
    m.writebytes = static_cast<size_t>(writebytes);
    m.ranges = mostranges;
    if (m.readbytes > sourcebytes) {
        free(source);
        sourcebytes = 0;
        source = static_cast<unsigned char *>(malloc(m.readbytes));
        if (!source) outofmemory(m.readbytes);
        memset(source, 1, m.readbytes);
        sourcebytes = m.readbytes;
    }
    m.from = source;
    Parallel parallel = callparallel(static_cast<Index>(work));
    unsigned threads = threadsfor(parallel, static_cast<Index>(work), m.ranges);
    uint64_t sum = 0;
    for (double call = 0; call < calls; call++) {
        m.to = static_cast<unsigned char *>(malloc(m.writebytes ? m.writebytes : 1));
        if (!m.to) outofmemory(m.writebytes);
        runranges(threads, m.ranges, moverange, &m, nullptr);
        free(m.to);
        for (Index r = 0; r < m.ranges; r++) sum ^= m.sink[r];
    }
    volatile uint64_t kept = sum;
    (void)kept;
}
