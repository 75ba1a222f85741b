#include "exchange/entry_pipe.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tally::exchange {
namespace {

constexpr size_t kBatch = 1024;
constexpr size_t kWaitingBatches = 4;

// Ends the maker once the user has failed.
struct Stopped {};

} // namespace

void EntryPipe::run(const std::function<void(const Give& give)>& make, const Give& use)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<ledger::NewEntry>> ready;
    bool made = false;
    bool stopped = false;
    std::exception_ptr makerFailure;

    std::thread maker([&] {
        std::vector<ledger::NewEntry> batch;
        const auto hand = [&] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return ready.size() < kWaitingBatches || stopped; });
            if (stopped)
                throw Stopped{};
            ready.push_back(std::move(batch));
            batch.clear();
            changed.notify_all();
        };
        try {
            make([&](const ledger::NewEntry& e) {
                batch.push_back(e);
                if (batch.size() == kBatch)
                    hand();
            });
            if (!batch.empty())
                hand();
        } catch (const Stopped&) {
        } catch (...) {
            const std::lock_guard lock(mutex);
            makerFailure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        made = true;
        changed.notify_all();
    });
    // The maker is told to stop and waited for on every way out.
    struct Join {
        std::thread& thread;
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stopped;
        ~Join()
        {
            {
                const std::lock_guard lock(mutex);
                stopped = true;
                changed.notify_all();
            }
            thread.join();
        }
    } join{maker, mutex, changed, stopped};

    for (;;) {
        std::vector<ledger::NewEntry> batch;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !ready.empty() || made; });
            if (ready.empty())
                break;
            batch = std::move(ready.front());
            ready.pop_front();
            changed.notify_all();
        }
        for (const ledger::NewEntry& e : batch)
            use(e);
    }
    const std::lock_guard lock(mutex);
    if (makerFailure)
        std::rethrow_exception(makerFailure);
}

} // namespace tally::exchange
