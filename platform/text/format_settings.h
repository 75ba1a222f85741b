#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

namespace tally::text {

// The user's number and date conventions. Every number and date text of the
// program is made and read through the current value, so tests can pin it.
struct FormatSettings {
    QChar decimalSeparator = QLatin1Char(',');
    QChar groupSeparator = QChar(0x00A0);                   // between groups of three digits
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy"); // QDate format
    QString longTimeFormat = QStringLiteral("H:mm:ss");     // QTime format

    static FormatSettings russian();
    // The conventions of a locale; the C/POSIX locale gets the Russian ones.
    static FormatSettings fromLocale(const QLocale& locale);

    static const FormatSettings& current();
    static void setCurrent(const FormatSettings& settings);
};

} // namespace tally::text
