#pragma once

#include "exchange/csv_import.h"
#include "exchange/csv_source.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tally::exchange {

// How a bank writes its statement: the titles that tell its file, how the
// file is written, and the columns an entry's parts come from (each part
// by the first of its titles the file has).
struct BankPreset {
    QString name;
    QList<QStringList> signature; // every group must have one of its titles in the title line
    CsvEncoding encoding = CsvEncoding::Utf8;
    QChar separator = QLatin1Char(';');
    QStringList dayTitles;
    QStringList nameTitles;
    QStringList amountTitles; // the amount in roubles
    QStringList creditTitles; // a separate column of what came in, if the bank has one
    QStringList statusTitles;
    QStringList goodStatuses;
    ImportMapping::KindRule kindRule = ImportMapping::KindRule::MinusIsExpense;
};

// A file recognised as a bank's: which, and the mapping made from its titles.
struct RecognisedBank {
    QString name;
    CsvEncoding encoding = CsvEncoding::Utf8;
    QChar separator;
    ImportMapping mapping;
};

class BankPresets {
public:
    // Tinkoff, Sberbank, then a generic bank layout: the first that fits wins.
    static const QList<BankPreset>& all();
    // The bank whose titles the table's first record holds. The project
    // is left for the user (empty, for the whole file).
    static std::optional<RecognisedBank> recognise(const CsvTable& table);
    // A title line that is a list of the program's own columns (our
    // export's, or the plain «Дата», «Описание» a person types), or that
    // has a kind, year, month or project column no bank writes: read by
    // its columns, never as a bank's.
    static bool isOwnList(const QStringList& titles);
    // A title as compared: no case, no blanks at the ends, "ё" as "е".
    static QString normalTitle(const QString& title);
};

} // namespace tally::exchange
