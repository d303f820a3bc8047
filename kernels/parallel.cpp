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

// The first column of each range, by the first column whose start, startof(i),
// reaches each share of the work startof(n).
template <class Start>
static void cutby(Start startof, Index n, Index ranges, Index *start)
{
    Index work = startof(n);
    start[0] = 0;
    for (Index r = 1; r < ranges; r++) {
        Index share = work / ranges * r + work % ranges * r / ranges, lo = 0, hi = n;
        while (lo < hi) {  // the first column below n whose start is not below share, or n
            Index mid = lo + (hi - lo) / 2;
            if (startof(mid) < share) lo = mid + 1;
            else hi = mid;
        }
        start[r] = std::max(start[r - 1], lo);
    }
    start[ranges] = n;
}

void cutranges(const Index *jc, Index n, Index ranges, Index *start)
{
    cutby([jc](Index i) { return jc[i]; }, n, ranges, start);
}

void cutranges(const Index *jc, const Index *jc2, Index n, Index ranges, Index *start)
{
    cutby([jc, jc2](Index i) { return jc[i] + jc2[i]; }, n, ranges, start);
}

namespace {

// What every thread of a call shares: the task, the counter from which each
// claims its next range, and the stop that ends the claims. Only the calling
// thread asks interrupted.
struct Crew {
    RangeTask task;
    void *context;
    Index ranges;
    std::atomic<Index> next;
    std::atomic<bool> stop;
    bool (*interrupted)(void);
};

// What one thread runs: the ranges it claims, until none is left or stop.
struct Share {
    Crew *crew;
    unsigned worker;
};

void runshare(const Share &s)
{
    Crew &c = *s.crew;
    bool asks = s.worker == 0 && c.interrupted;
    while (!c.stop.load(std::memory_order_relaxed)) {
        Index r = c.next.fetch_add(1, std::memory_order_relaxed);
        if (r >= c.ranges) break;
        c.task(c.context, r, s.worker);
        if (asks && c.interrupted()) c.stop.store(true, std::memory_order_relaxed);
    }
}

#if defined(_WIN32)
typedef HANDLE Worker;

DWORD WINAPI startshare(LPVOID share)
{
    runshare(*static_cast<const Share *>(share));
    return 0;
}

// Windows delivers no signals to threads and keeps no stacks past a thread:
// only the stack's size is set.
struct Stacks {};
bool mapstacks(Stacks &, unsigned) { return true; }
void unmapstacks(Stacks &, unsigned) {}

bool startworker(Worker &w, Share &share, Stacks &)
{
    w = CreateThread(nullptr, stacksize, startshare, &share, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    return w != nullptr;
}

void joinworker(Worker w)
{
    WaitForSingleObject(w, INFINITE);
    CloseHandle(w);
}

struct SignalMask {};
void blockasynchronous(SignalMask &) {}
void restoremask(const SignalMask &) {}
#else
void *startshare(void *share)
{
    runshare(*static_cast<const Share *>(share));
    return nullptr;
}

// The workers' stacks, stacksize each, in one mapping of the call's own,
// unmapped once every worker is joined: the C library would keep the stacks
// it makes itself in a cache, and so hold address space past the call. The
// lowest page of each stack is its guard.
struct Stacks {
    char *base;
};

bool mapstacks(Stacks &s, unsigned workers)
{
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *base = mmap(nullptr, stacksize * workers, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON, -1, 0);
    if (base == MAP_FAILED) return false;
    s.base = static_cast<char *>(base);
    for (unsigned t = 0; t < workers; t++)
        if (mprotect(s.base + stacksize * t, page, PROT_NONE) != 0) {
            munmap(base, stacksize * workers);
            return false;
        }
    return true;
}

void unmapstacks(Stacks &s, unsigned workers) { munmap(s.base, stacksize * workers); }

struct Worker {
    pthread_t thread;
};

// Worker t (from 1) runs on stack t - 1.
bool startworker(Worker &w, Share &share, Stacks &stacks)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    bool made = pthread_attr_setstack(&attr, stacks.base + stacksize * (share.worker - 1), stacksize) == 0 &&
                pthread_create(&w.thread, &attr, startshare, &share) == 0;
    pthread_attr_destroy(&attr);
    return made;
}

void joinworker(Worker w) { pthread_join(w.thread, nullptr); }

// Workers inherit the mask of the thread that makes them: the calling thread
// takes a mask of the asynchronous signals alone while it makes them, so that
// those go to the host's own threads, and then takes its own mask back. The signals a
// thread's own fault raises stay unblocked: blocked, the kernel would end
// the process without the host's handler (its crash report).
struct SignalMask {
    sigset_t before;
};

void blockasynchronous(SignalMask &mask)
{
    sigset_t asynchronous;
    sigfillset(&asynchronous);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&asynchronous, fault);
    pthread_sigmask(SIG_SETMASK, &asynchronous, &mask.before);
}

void restoremask(const SignalMask &mask) { pthread_sigmask(SIG_SETMASK, &mask.before, nullptr); }
#endif

}  // namespace

// The deepest a task goes is a column sort: merging through an 8 KB buffer
// on the stack, a radix sort's 16 KB of counts, keysort's partitioning
// bounded at twice the logarithm of a column's length, under lmatmuljac's
// 9 KB of a column's products and their order; far below stacksize, less
// the C library's record of the thread at the stack's top.
bool runranges(unsigned threads, Index ranges, RangeTask task, void *context, bool (*interrupted)(void))
{
    // Asked first, an interrupt that is already pending stops the run before
    // any thread is made or any range runs, however the threads would be
    // scheduled; and every run asks, even one whose workers claim every range.
    if (interrupted && interrupted()) return false;
    threads = static_cast<unsigned>(std::min<Index>(std::min<Index>(threads, maxthreads), ranges));
    Crew crew;
    crew.task = task;
    crew.context = context;
    crew.ranges = ranges;
    crew.next.store(0);
    crew.stop.store(false);
    crew.interrupted = interrupted;
    Share share[maxthreads];
    Worker worker[maxthreads];
    bool made[maxthreads] = {};
    unsigned workers = threads > 1 ? threads - 1 : 0;
    Stacks stacks = {};
    if (workers && !mapstacks(stacks, workers)) workers = 0;  // no stacks: the calling thread runs every range
    if (workers) {
        SignalMask mask;
        blockasynchronous(mask);
        for (unsigned t = 1; t <= workers; t++) {
            share[t] = Share{&crew, t};
            made[t] = startworker(worker[t], share[t], stacks);
        }
        restoremask(mask);
    }
    share[0] = Share{&crew, 0};
    runshare(share[0]);
    for (unsigned t = 1; t <= workers; t++)
        if (made[t]) joinworker(worker[t]);
    if (workers) unmapstacks(stacks, workers);
    return !crew.stop.load();
}
