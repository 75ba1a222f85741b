#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tally::exchange {

// Batches of items handed from one thread to another. Only a few wait at
// a time, so memory stays small whatever the number of items; a side that
// gives up stops the queue and the other side learns it at its next step.
template <class Item>
class BatchQueue {
public:
    using Batch = std::vector<Item>;

    explicit BatchQueue(std::size_t waiting) : waiting_(waiting) {}

    // Waits for room; false when the queue was stopped (the batch is dropped).
    bool put(Batch&& batch)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ready_.size() < waiting_ || stopped_; });
        if (stopped_)
            return false;
        ready_.push_back(std::move(batch));
        changed_.notify_all();
        return true;
    }
    // Waits for a batch; nothing once the queue is closed and empty, or stopped.
    std::optional<Batch> take()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !ready_.empty() || closed_ || stopped_; });
        if (stopped_ || ready_.empty())
            return std::nullopt;
        Batch batch = std::move(ready_.front());
        ready_.pop_front();
        changed_.notify_all();
        return batch;
    }
    // No more batches: the taker gets those waiting, then the end.
    void close()
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    // Both sides give up; what waits is dropped.
    void stop()
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        ready_.clear();
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> ready_;
    const std::size_t waiting_;
    bool closed_ = false;
    bool stopped_ = false;
};

// Work on a second thread beside this one. Whatever way this thread leaves,
// the work is told to stop (`stop`) and waited for; the exception it ended
// with is thrown by finish(), once it has ended.
class ThreadBeside {
public:
    ThreadBeside(std::function<void()> work, std::function<void()> stop) : stop_(std::move(stop))
    {
        thread_ = std::thread([this, work = std::move(work)] {
            try {
                work();
            } catch (...) {
                failure_ = std::current_exception();
                stop_();
            }
        });
    }
    ~ThreadBeside() { abandon(); }
    ThreadBeside(const ThreadBeside&) = delete;
    ThreadBeside& operator=(const ThreadBeside&) = delete;

    // Tells the work to stop and waits for it; its failure, if any, is dropped.
    void abandon()
    {
        if (thread_.joinable()) {
            stop_();
            thread_.join();
        }
        failure_ = nullptr;
    }
    // Waits for the work to end; throws the exception it ended with.
    void finish()
    {
        if (thread_.joinable())
            thread_.join();
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    std::function<void()> stop_;
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace tally::exchange
