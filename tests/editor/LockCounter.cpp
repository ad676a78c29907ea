#include "tests/editor/LockCounter.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

// The program's own definitions come before the C library's, so every call from the framework, the plug-in and
// the standard library's mutexes arrives here first.
namespace {
thread_local bool armed = false;
thread_local int counted = 0;

void count()
{
    if (armed)
        ++counted;
}

// The C library's function of that name, looked up on first use (without a guarded static, which could lock).
template <typename Function>
Function next(std::atomic<Function>& slot, const char* name)
{
    auto f = slot.load(std::memory_order_relaxed);
    if (f == nullptr) {
        f = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        slot.store(f, std::memory_order_relaxed);
    }
    return f;
}

std::atomic<int (*)(pthread_mutex_t*)> mutexLock;
std::atomic<int (*)(pthread_rwlock_t*)> readLock, writeLock;
std::atomic<int (*)(pthread_cond_t*, pthread_mutex_t*)> condWait;
std::atomic<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> condTimedWait;
std::atomic<int (*)(sem_t*)> semWait;
}  // namespace

namespace testing_locks {
int armedLocks() { return counted; }
void arm(bool on)
{
    if (on)
        counted = 0;
    armed = on;
}
}  // namespace testing_locks

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m) noexcept
{
    const auto real = next(mutexLock, "pthread_mutex_lock");
    count();
    return real(m);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept
{
    const auto real = next(readLock, "pthread_rwlock_rdlock");
    count();
    return real(l);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept
{
    const auto real = next(writeLock, "pthread_rwlock_wrlock");
    count();
    return real(l);
}

int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m)
{
    const auto real = next(condWait, "pthread_cond_wait");
    count();
    return real(c, m);
}

int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    const auto real = next(condTimedWait, "pthread_cond_timedwait");
    count();
    return real(c, m, t);
}

int sem_wait(sem_t* s)
{
    const auto real = next(semWait, "sem_wait");
    count();
    return real(s);
}
}
