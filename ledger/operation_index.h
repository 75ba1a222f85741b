#pragma once

#include "platform/db/query.h"

namespace tally::ledger {

// Whether an active index of OPERATION finds one sheet's rows (a project's
// entries of one month of one year) without reading the whole table: its
// leading columns, drawn from ID_PRO, KIND, ID_MON and ID_Y, include the
// project, month and year. A database made by other means may have no such
// index; a statement that would look a sheet up many times then reads the
// table once instead.
bool operationIndexFindsSheets(db::Query& read);

} // namespace tally::ledger
