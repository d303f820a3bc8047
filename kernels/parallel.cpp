#include <algorithm>
#include <atomic>

#include "kernels/parallel.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

// The shipped plug-ins for Linux on x86-64 bind each thread function at its
// oldest version with today's ABI, which every glibc from 2.2.5 on has (from
// 2.34 in libc, before that in libpthread): a plug-in built here loads
// under an older glibc. The sanitizers interpose these functions by name,
// so their builds take the default versions.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define JAC_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define JAC_SANITIZED 1
#endif
#endif
#if defined(__linux__) && defined(__x86_64__) && defined(__GLIBC__) && !defined(JAC_SANITIZED)
__asm__(".symver pthread_create,pthread_create@GLIBC_2.2.5");
__asm__(".symver pthread_join,pthread_join@GLIBC_2.2.5");
__asm__(".symver pthread_attr_setstack,pthread_attr_setstack@GLIBC_2.2.5");
__asm__(".symver pthread_sigmask,pthread_sigmask@GLIBC_2.2.5");
#endif

Index rangecount(Index n) { return std::max<Index>(1, std::min(n, mostranges)); }

unsigned threadsfor(const Parallel &parallel, Index work, Index ranges)
{
    Index threads = std::min<Index>(std::min<Index>(parallel.threads, maxthreads), ranges);
    if (parallel.leastwork) threads = std::min(threads, work / parallel.leastwork);
    return threads > 1 ? static_cast<unsigned>(threads) : 1;
}

void cutranges(const Index *jc, Index n, Index ranges, Index *start)
{
    Index work = jc[n];
    start[0] = 0;
    for (Index r = 1; r < ranges; r++) {
        Index share = work / ranges * r + work % ranges * r / ranges;
        start[r] = std::max(start[r - 1], static_cast<Index>(std::lower_bound(jc, jc + n, share) - jc));
    }
    start[ranges] = n;
}

namespace {

// What one thread runs: every threads-th range from its first, until stop.
// Only the calling thread asks interrupted (NULL in the workers' shares).
struct Share {
    RangeTask task;
    void *context;
    Index ranges, first;
    unsigned threads;
    std::atomic<bool> *stop;
    bool (*interrupted)(void);
};

void runshare(const Share &s)
{
    for (Index r = s.first; r < s.ranges && !s.stop->load(std::memory_order_relaxed); r += s.threads) {
        s.task(s.context, r);
        if (s.interrupted && s.interrupted()) s.stop->store(true, std::memory_order_relaxed);
    }
}

#if defined(_WIN32)
typedef HANDLE Worker;

DWORD WINAPI startshare(LPVOID share)
{
    runshare(*static_cast<const Share *>(share));
    return 0;
}

// Windows delivers no signals to threads: only the stack is set.
bool startworker(Worker &w, Share &share)
{
    w = CreateThread(nullptr, stacksize, startshare, &share, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    return w != nullptr;
}

void joinworker(Worker w)
{
    WaitForSingleObject(w, INFINITE);
    CloseHandle(w);
}
#else
void *startshare(void *share)
{
    runshare(*static_cast<const Share *>(share));
    return nullptr;
}

// A worker runs on a stack of its own mapping, unmapped once it is joined: the
// C library would keep the stacks it makes itself in a cache, and so hold
// address space past the call. The lowest page is the guard.
struct Worker {
    pthread_t thread;
    void *stack;
};

bool startworker(Worker &w, Share &share)
{
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    w.stack = mmap(nullptr, stacksize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON, -1, 0);
    if (w.stack == MAP_FAILED) return false;
    pthread_attr_t attr;
    bool made = mprotect(w.stack, page, PROT_NONE) == 0 && pthread_attr_init(&attr) == 0;
    if (made) {
        made = pthread_attr_setstack(&attr, w.stack, stacksize) == 0 &&
               pthread_create(&w.thread, &attr, startshare, &share) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!made) munmap(w.stack, stacksize);
    return made;
}

void joinworker(Worker w)
{
    pthread_join(w.thread, nullptr);
    munmap(w.stack, stacksize);
}
#endif

}  // namespace

// The deepest a task goes is a column sort: merging through an 8 KB buffer
// on the stack, a radix sort's 16 KB of counts, keysort's partitioning
// bounded at twice the logarithm of a column's length, under lmatmuljac's
// 9 KB of a column's products and their order; far below stacksize, less
// the C library's record of the thread at the stack's top.
bool runranges(unsigned threads, Index ranges, RangeTask task, void *context, bool (*interrupted)(void))
{
    threads = static_cast<unsigned>(std::min<Index>(std::min<Index>(threads, maxthreads), ranges));
    std::atomic<bool> stop(false);
    if (threads <= 1) {
        runshare(Share{task, context, ranges, 0, 1, &stop, interrupted});
        return !stop.load();
    }
    Share share[maxthreads];
    Worker worker[maxthreads];
    bool made[maxthreads];
    for (unsigned t = 0; t < threads; t++) share[t] = Share{task, context, ranges, t, threads, &stop, t ? nullptr : interrupted};
#if !defined(_WIN32)
    sigset_t all, before;  // workers inherit the mask: every signal stays with the host's threads
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
#endif
    for (unsigned t = 1; t < threads; t++) made[t] = startworker(worker[t], share[t]);
#if !defined(_WIN32)
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
    runshare(share[0]);
    for (unsigned t = 1; t < threads; t++) {
        if (made[t]) {
            joinworker(worker[t]);
        } else {
            share[t].interrupted = interrupted;  // no thread: its ranges run here, in the same way
            runshare(share[t]);
        }
    }
    return !stop.load();
}
