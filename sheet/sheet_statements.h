#pragma once

#include "platform/db/query.h"

#include <optional>

// The statements the sheet sends, each in one place.
namespace sheet_sql {

enum Kind { Expense = 1, Income = 2 };

// "select * from namemonth where id<=:Tek"
void openMonthList(tally::db::Query& q, int monthLimit);
// "select * from projects"
void openProjectList(tally::db::Query& q);
// The SUMMA of every entry of a project, kind and month, of one year or of
// every year, added up row by row (NULL adds 0).
double sumOf(tally::db::Query& q, Kind kind, int projectId, int monthId, std::optional<int> yearId);
// NUM, CAPTION and SUMMA of one sheet.
void openSheet(tally::db::Query& q, Kind kind, int projectId, int monthId, int yearId);

// Standing operations, identified by kind, name and single-precision amount.
bool standingExists(tally::db::Query& q, quint8 kind, const QString& name, float amount);
void addStanding(tally::db::Query& q, quint8 kind, const QString& name, float amount);
void removeStanding(tally::db::Query& q, quint8 kind, const QString& name, float amount);

} // namespace sheet_sql
