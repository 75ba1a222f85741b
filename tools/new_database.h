#pragma once

#include "platform/db/database.h"

#include <QDate>
#include <QString>

namespace tally::tools {

struct NewDatabaseOptions {
    // The years table holds today's year and this many years on either side.
    int yearsAround = 2;
    // A few projects with entries and standing operations.
    bool demo = false;
    QDate today;
};

// Creates a new database file with the five tables, the twelve months, a
// range of years, the id generators and triggers, the sheet index and
// foreign keys. Throws without touching an existing file.
void createNewDatabase(const QString& path, const db::Credentials& credentials,
                       const NewDatabaseOptions& options);

} // namespace tally::tools
