/*
 * Runs numbered items on parked threads and the caller. Run publishes a task under the mutex, then
 * all threads claim indexes from one atomic counter. Calls to Run must not overlap, as they share
 * one task slot.
 */
#include "map/worker_pool.h"

#include <exception>

namespace tv {

WorkerPool::WorkerPool(int threads)
{
    try {
        for (int i = 1; i < threads; ++i)
            workers_.emplace_back([this] { Work(); });
    } catch (const std::exception&) {
        // std::system_error or std::bad_alloc: fewer threads than asked
        // for; the results are the same.
    }
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

void WorkerPool::Run(std::size_t count, const std::function<void(std::size_t)>& task)
{
    {
        const std::lock_guard lock(mutex_);
        task_ = &task;
        count_ = count;
        next_ = 0;
        // Every worker checks in, even one that finds no items left, so none still reads task_
        // once Run returns.
        busy_ = workers_.size();
        ++generation_;
    }
    wake_.notify_all();
    Drain();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    task_ = nullptr;
}

void WorkerPool::Drain()
{
    for (std::size_t i; (i = next_.fetch_add(1)) < count_;)
        (*task_)(i);
}

void WorkerPool::Work()
{
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Comparing generations catches a Run published before this thread waits, and keeps a
            // spurious wake from draining again.
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_)
                return;
            seen = generation_;
        }
        Drain();
        const std::lock_guard lock(mutex_);
        if (--busy_ == 0)
            done_.notify_one();
    }
}

} // namespace tv
