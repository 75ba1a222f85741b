#pragma once

#include <QString>
#include <vector>

namespace tally::db {

// What an engine error means to the user, in the program's words, by its
// codes (isc_*, outermost first): what happened and what to do. The first
// line of every database error the user sees; the server's own text
// follows it on the next line.
QString userTextForCodes(const std::vector<long>& codes);

// The first line and the server's text as the user reads them together.
QString withServerText(const QString& userText, const QString& serverText);

} // namespace tally::db
