#pragma once

#include "platform/db/database.h"

#include <QDate>
#include <QString>

namespace tally::ledger {

struct NewDatabaseOptions {
    // The years table holds today's year and this many years on either side,
    // or, when yearCount is set, that many years ending with today's.
    int yearsAround = 2;
    int yearCount = 0;
    // Without the sheet index and the foreign keys (and their indexes), as
    // a database made by hand might be.
    bool bare = false;
    // As a database made by other means might be: bare, SUMMA in single
    // precision, GOD as text, no id triggers on YEARS and NAMEMONTH.
    bool foreignSchema = false;
    // A few projects with entries and standing operations.
    bool demo = false;
    QDate today;
};

// Creates a new database file with the five tables, the twelve months, a
// range of years, the id generators and triggers, the sheet index and
// foreign keys. Throws without touching an existing file.
void createNewDatabase(const QString& path, const db::Credentials& credentials, const NewDatabaseOptions& options);

} // namespace tally::ledger
