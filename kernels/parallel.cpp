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

// What one thread runs: the ranges it claims of each of a crew's steps.
struct Share {
    Crew *crew;
    unsigned worker;
};

void serve(const Share &s);

#if defined(_WIN32)
typedef HANDLE Worker;

DWORD WINAPI startshare(LPVOID share)
{
    serve(*static_cast<const Share *>(share));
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
    serve(*static_cast<const Share *>(share));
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

#if defined(_WIN32)
struct Lock {
    SRWLOCK lock;
    CONDITION_VARIABLE wake, done;
};
bool makelock(Lock &l)
{
    InitializeSRWLock(&l.lock);
    InitializeConditionVariable(&l.wake);
    InitializeConditionVariable(&l.done);
    return true;
}
void droplock(Lock &) {}
void lock(Lock &l) { AcquireSRWLockExclusive(&l.lock); }
void unlock(Lock &l) { ReleaseSRWLockExclusive(&l.lock); }
void waitwake(Lock &l) { SleepConditionVariableSRW(&l.wake, &l.lock, INFINITE, 0); }
void waitdone(Lock &l) { SleepConditionVariableSRW(&l.done, &l.lock, INFINITE, 0); }
void wakeall(Lock &l) { WakeAllConditionVariable(&l.wake); }
void signaldone(Lock &l) { WakeConditionVariable(&l.done); }
#else
struct Lock {
    pthread_mutex_t lock;
    pthread_cond_t wake, done;
};
bool makelock(Lock &l)
{
    if (pthread_mutex_init(&l.lock, nullptr) != 0) return false;
    if (pthread_cond_init(&l.wake, nullptr) == 0) {
        if (pthread_cond_init(&l.done, nullptr) == 0) return true;
        pthread_cond_destroy(&l.wake);
    }
    pthread_mutex_destroy(&l.lock);
    return false;
}
void droplock(Lock &l)
{
    pthread_cond_destroy(&l.done);
    pthread_cond_destroy(&l.wake);
    pthread_mutex_destroy(&l.lock);
}
void lock(Lock &l) { pthread_mutex_lock(&l.lock); }
void unlock(Lock &l) { pthread_mutex_unlock(&l.lock); }
void waitwake(Lock &l) { pthread_cond_wait(&l.wake, &l.lock); }
void waitdone(Lock &l) { pthread_cond_wait(&l.done, &l.lock); }
void wakeall(Lock &l) { pthread_cond_broadcast(&l.wake); }
void signaldone(Lock &l) { pthread_cond_signal(&l.done); }
#endif

// A thread that waits looks this many times before it sleeps: a step follows
// the last within microseconds where the calling thread has little to do
// between them, and a wake from sleep costs each thread far more.
const unsigned spins = 1u << 15;

}  // namespace

// What every thread of a crew shares: the step, its counter from which each
// thread claims its next range and the stop that ends the claims; the steps
// begun and the end (changed under the lock, so that a sleeping worker
// wakes), and the workers done with the last step. Only the calling thread
// asks interrupted. The workers are made at the first step that shares its
// ranges, with that step begun, so that each starts on it at once.
struct Crew {
    RangeTask task;
    void *context;
    Index ranges;
    unsigned active;  // the step's threads: workers from active on sit it out
    bool last;        // the crew's last step: each worker ends with it
    bool (*interrupted)(void);
    unsigned threads;  // the most the crew may have
    bool tried;        // the workers were made, or could not be
    bool synced;       // sync was made
    bool mapped;       // and stacks
    Lock sync;
    std::atomic<unsigned> workers;  // made
    // Each on a line of its own: the waiting threads read begun and ending
    // over and over, while the others claim ranges and count themselves done.
    alignas(64) std::atomic<Index> next;
    std::atomic<bool> stop;
    alignas(64) std::atomic<Index> begun;
    std::atomic<bool> ending;
    alignas(64) std::atomic<unsigned> finished;
    alignas(64) char after;
    Share share[maxthreads];
    Worker worker[maxthreads];
    bool made[maxthreads];
    Stacks stacks;
};

namespace {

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

// A worker's life: each step as it begins, until the end.
void serve(const Share &s)
{
    Crew &c = *s.crew;
    for (Index seen = 0;;) {
        for (unsigned k = 0; k < spins && c.begun.load() == seen && !c.ending.load(); k++) {
        }
        if (c.begun.load() == seen) {
            lock(c.sync);
            while (c.begun.load() == seen && !c.ending.load()) waitwake(c.sync);
            unlock(c.sync);
        }
        if (c.begun.load() == seen) return;  // the end
        seen = c.begun.load();
        if (s.worker < c.active) runshare(s);
        bool last = c.last;  // read before the count, after which the calling thread may start another step
        if (c.finished.fetch_add(1) + 1 == c.workers) {
            lock(c.sync);
            signaldone(c.sync);
            unlock(c.sync);
        }
        if (last) return;
    }
}

// Makes the crew's workers, the first step begun: false where none could be
// made (no lock, no stacks or no thread), and the calling thread runs every
// step alone.
bool makeworkers(Crew &c)
{
    c.tried = true;
    unsigned workers = c.threads - 1;
    c.synced = makelock(c.sync);
    c.mapped = c.synced && mapstacks(c.stacks, workers);
    if (!c.mapped) return false;
    c.begun.store(1);
    SignalMask mask;
    blockasynchronous(mask);
    unsigned made = 0;
    for (unsigned t = 1; t <= workers; t++) {
        c.share[t] = Share{&c, t};
        c.made[t] = startworker(c.worker[t], c.share[t], c.stacks);
        made += c.made[t];
    }
    restoremask(mask);
    // A worker done with the first step before this store finds workers 0
    // and signals nothing: the calling thread then finds them all done.
    c.workers.store(made);
    return made > 0;
}

}  // namespace

// The deepest a task goes is a column sort: merging through an 8 KB buffer
// on the stack, a radix sort's 16 KB of counts, keysort's partitioning
// bounded at twice the logarithm of a column's length, under lmatmuljac's
// 9 KB of a column's products and their order; far below stacksize, less
// the C library's record of the thread at the stack's top.
void withcrew(unsigned threads, CrewBody body, void *context)
{
    Crew c;
    c.task = nullptr;
    c.context = nullptr;
    c.ranges = 0;
    c.active = 1;
    c.last = false;
    c.next.store(0);
    c.stop.store(false);
    c.interrupted = nullptr;
    c.threads = std::min<unsigned>(threads, maxthreads);
    c.tried = c.threads < 2;
    c.synced = false;
    c.mapped = false;
    c.workers.store(0);
    c.begun.store(0);
    c.ending.store(false);
    c.finished.store(0);
    c.share[0] = Share{&c, 0};
    for (bool &m : c.made) m = false;
    body(c, context);
    if (c.synced) {
        lock(c.sync);
        c.ending.store(true);
        wakeall(c.sync);
        unlock(c.sync);
    }
    for (unsigned t = 1; t < c.threads; t++)
        if (c.made[t]) joinworker(c.worker[t]);
    if (c.mapped) unmapstacks(c.stacks, c.threads - 1);
    if (c.synced) droplock(c.sync);
}

// A step without the question before it.
static bool runstepon(Crew &c, unsigned threads, Index ranges, RangeTask task, void *context, bool (*interrupted)(void),
                      bool last)
{
    c.last = last;
    c.task = task;
    c.context = context;
    c.ranges = ranges;
    c.active = static_cast<unsigned>(std::min<Index>(std::min<Index>(threads, c.threads), ranges));
    c.next.store(0);
    c.stop.store(false);
    c.interrupted = interrupted;
    bool shared = c.active > 1 && c.workers.load() > 0;
    if (c.active > 1 && !c.tried) {
        shared = makeworkers(c);  // begins the step
    } else if (shared) {
        c.finished.store(0);  // every worker is past the last step's count
        lock(c.sync);
        c.begun.fetch_add(1);
        wakeall(c.sync);
        unlock(c.sync);
    }
    runshare(c.share[0]);
    if (shared) {
        for (unsigned k = 0; k < spins && c.finished.load() < c.workers.load(); k++) {
        }
        lock(c.sync);
        while (c.finished.load() < c.workers.load()) waitdone(c.sync);
        unlock(c.sync);
        if (last) c.workers.store(0);  // any later step is the calling thread's alone
    }
    return !c.stop.load();
}

bool runstep(Crew &crew, unsigned threads, Index ranges, RangeTask task, void *context, bool (*interrupted)(void),
             bool last)
{
    if (interrupted && interrupted()) return false;
    return runstepon(crew, threads, ranges, task, context, interrupted, last);
}

namespace {

struct OneStep {
    unsigned threads;
    Index ranges;
    RangeTask task;
    void *context;
    bool (*interrupted)(void);
    bool done;
};

void onestep(Crew &crew, void *context)
{
    OneStep &s = *static_cast<OneStep *>(context);
    s.done = runstepon(crew, s.threads, s.ranges, s.task, s.context, s.interrupted, true);
}

}  // namespace

bool runranges(unsigned threads, Index ranges, RangeTask task, void *context, bool (*interrupted)(void))
{
    // Asked first, an interrupt that is already pending stops the run before
    // any thread is made or any range runs, however the threads would be
    // scheduled; and every run asks, even one whose workers claim every range.
    if (interrupted && interrupted()) return false;
    threads = static_cast<unsigned>(std::min<Index>(std::min<Index>(threads, maxthreads), ranges));
    OneStep step = {threads, ranges, task, context, interrupted, false};
    withcrew(threads, onestep, &step);
    return step.done;
}
