/*
 * Maps a stack up front, starts a thread on it and joins that thread before returning. The work
 * travels by pointer in a job on the caller's own stack, and an exception comes back in the same
 * job. The join has to come before the unmapping and before the job's failure is read, since the
 * thread uses both until it ends.
 */
#include "app/stack_thread.h"

#include <exception>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tessik {

namespace {

struct job {
    const std::function<void()>* work;
    std::exception_ptr failure;
};

void* run_job(void* argument) {
    job& task = *static_cast<job*>(argument);
    try {
        (*task.work)();
    } catch (...) {
        // An exception leaving the thread's start function would end the process, so it is kept
        // for the caller to rethrow.
        task.failure = std::current_exception();
    }
    return nullptr;
}

// The mapping of a stack and its guard page, unmapped at the end of its scope.
class stack_memory {
public:
    // With 4096-byte pages a size of 1048576 maps 1052672 bytes; guard_ must stay declared before
    // size_, whose initialiser reads it.
    explicit stack_memory(std::size_t size)
        : guard_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))), size_(size + guard_) {
        base_ = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (base_ == MAP_FAILED) throw std::bad_alloc();
        ::mprotect(base_, guard_, PROT_NONE);  // an overflow faults here instead of writing below
    }
    ~stack_memory() { ::munmap(base_, size_); }
    stack_memory(const stack_memory&) = delete;
    stack_memory& operator=(const stack_memory&) = delete;
    void* usable() const { return static_cast<char*>(base_) + guard_; }
    std::size_t usable_size() const { return size_ - guard_; }

private:
    std::size_t guard_;
    std::size_t size_;
    void* base_;
};

}  // namespace

void run_with_stack(std::size_t size, const std::function<void()>& work) {
    const stack_memory stack(size);
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) throw std::bad_alloc();
    ::pthread_attr_setstack(&attributes, stack.usable(), stack.usable_size());
    job task{&work, nullptr};
    pthread_t thread;
    const int error = ::pthread_create(&thread, &attributes, run_job, &task);
    ::pthread_attr_destroy(&attributes);
    // No thread exists here, so what the work throws reaches the caller directly.
    if (error != 0) {
        work();
        return;
    }
    ::pthread_join(thread, nullptr);
    if (task.failure) std::rethrow_exception(task.failure);
}

}  // namespace tessik
