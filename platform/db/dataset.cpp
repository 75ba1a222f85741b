/*
 * Registers a dataset with its database for its whole lifetime and, on demand, attaches first and
 * then starts the transaction.
 */
#include "platform/db/dataset.h"

#include "platform/db/database.h"
#include "platform/db/transaction.h"

namespace tally::db {

Dataset::Dataset(Database& database, Transaction& transaction) : database_(database), transaction_(transaction)
{
    database_.registerDataset(this);
}

Dataset::~Dataset()
{
    database_.unregisterDataset(this);
}

void Dataset::ensureConnected()
{
    database_.open(); // does nothing while attached
    transaction_.ensureStarted();
}

} // namespace tally::db
