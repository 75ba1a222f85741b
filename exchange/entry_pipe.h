#pragma once

#include "ledger/ledger_types.h"

#include <functional>

namespace tally::exchange {

// Entries made on a second thread while this one uses them: reading and
// parsing a file overlaps the database's work on the entries before.
// Only a few batches wait between the two, so memory stays small
// whatever the number of entries.
class EntryPipe {
public:
    using Give = std::function<void(const ledger::NewEntry&)>;
    // Calls `make` on the second thread; every entry it gives goes to
    // `use` here, in order. An exception of either side ends both and is
    // thrown here once the second thread has finished.
    static void run(const std::function<void(const Give& give)>& make, const Give& use);
};

} // namespace tally::exchange
