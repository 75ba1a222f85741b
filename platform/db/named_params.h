#pragma once

#include <QString>
#include <QStringList>

namespace tally::db {

// SQL with ":name" parameters rewritten to the positional "?" the server
// takes. Names inside quotes and comments are left alone. names[i] is the
// upper-cased name of the i-th "?", so a repeated name appears once per use.
struct NamedParams {
    QString sql;
    QStringList names;

    static NamedParams parse(const QString& text);
};

} // namespace tally::db
