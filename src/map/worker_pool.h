#pragma once
// A few threads kept for one piece of work done in parts: a reading of a
// map data file, a drawing in bands, a picture converted for saving.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tv {

// Run hands out the items of a task to all threads, the caller's included,
// and returns when all are done. Tasks must not throw.
class WorkerPool {
public:
    // Starts threads - 1 threads, or fewer where the system has no more.
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int Threads() const { return static_cast<int>(workers_.size()) + 1; }
    void Run(std::size_t count, const std::function<void(std::size_t)>& task);

private:
    void Drain();
    void Work();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t busy_ = 0;
    std::uint64_t generation_ = 0;
    bool stop_ = false;
};

} // namespace tv
