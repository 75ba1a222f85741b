/*
 * Passes entries from a second thread to the caller in batches through a bounded queue. The maker
 * fills a batch, puts it in and closes the queue after its last one; the caller uses batches until
 * take() gives none, then finishes the maker.
 */
#include "exchange/entry_pipe.h"

#include "exchange/batch_queue.h"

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
    BatchQueue<ledger::NewEntry> queue(kWaitingBatches);
    ThreadBeside maker(
        [&] {
            std::vector<ledger::NewEntry> batch;
            const auto hand = [&] {
                if (!queue.put(std::move(batch)))
                    throw Stopped{};
                batch = {};
            };
            make([&](const ledger::NewEntry& e) {
                batch.push_back(e);
                if (batch.size() == kBatch)
                    hand();
            });
            // The rest that never filled a batch: 2500 entries go as 1024, 1024 and 452.
            if (!batch.empty())
                hand();
            queue.close();
        },
        [&queue] { queue.stop(); });
    while (const auto batch = queue.take())
        for (const ledger::NewEntry& e : *batch)
            use(e);
    maker.finish();
}

} // namespace tally::exchange
