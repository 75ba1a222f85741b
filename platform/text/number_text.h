#pragma once

#include "platform/text/format_settings.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace tally::text {

// A number in general form: up to 15 significant digits, the decimal
// separator of the settings, exponent form ("1E20", "1,5E-7") when the
// exponent is 15 or more or below -5.
QString floatToText(double value, const FormatSettings& fs = FormatSettings::current());
// The value floatToText's text stands for, without making the text: two
// values have the same text exactly when these are the same bits.
double generalFormValue(double value);

// As floatToText where that reads back (parseFloat) as the same double, bit
// for bit; otherwise with as many digits as that takes (at most 17).
// Negative zero is "-0".
QString floatToExactText(double value, const FormatSettings& fs = FormatSettings::current());
// The same text appended in UTF-8, for a writer of many numbers.
void appendFloatExactText(QByteArray& utf8, double value, const FormatSettings& fs);

// The money form: every digit of the integer part, never an exponent, up
// to 15 of them; below that limit every amount the program takes in lies.
constexpr int kMoneyDigits = 15;
constexpr double kMoneyLimit = 1e15;

// A computed amount: rounded to 15 significant digits (more where the
// kopecks need them), then to 2 decimals, on the decimal digits as a person
// reads the value (halves away from zero); written with exactly two
// decimals, never "-0,00". What rounds to the limit or beyond is named:
// "1 000 000 000 000 000 и больше" ("-1 000 000 000 000 000 и меньше").
QString moneyToText(double value, const FormatSettings& fs = FormatSettings::current());

// A count of things, its digits in groups of three ("1 234").
QString countToText(qint64 value, const FormatSettings& fs = FormatSettings::current());

// The Russian form of a noun after a count: `one` after 1, 21, 101…
// ("операция"), `few` after 2–4, 22–24… ("операции"), `many` after the
// rest, 11–14 among them ("операций").
const QString& nounAfterCount(qint64 value, const QString& one, const QString& few, const QString& many);
// The count and its noun: "372 операции", "1 234 операции".
QString countWithNoun(qint64 value, const QString& one, const QString& few, const QString& many,
                      const FormatSettings& fs = FormatSettings::current());

// A date alone, or date and time when the time of day is not midnight.
QString dateToText(const QDate& date, const FormatSettings& fs = FormatSettings::current());
QString dateTimeToText(const QDateTime& moment, const FormatSettings& fs = FormatSettings::current());

// A date in the short date form of the settings; day and month may have
// one digit, a two-digit year falls in 1950..2049, a missing year is this
// year. A time of day in the long time form may follow after a blank, as
// dateTimeToText writes it. Anything else gives nothing.
std::optional<QDateTime> parseDateTime(const QString& text, const FormatSettings& fs = FormatSettings::current());
// What fills in a date text that leaves parts out: the year, and with a
// month (1..12) the month too, so that a day alone ("5", "05") reads.
struct DateDefaults {
    int year = 0;
    int month = 0; // 0: a day alone gives nothing
};
// As above, the left-out parts taken from `defaults` instead of today.
std::optional<QDateTime> parseDateTime(const QString& text, const DateDefaults& defaults,
                                       const FormatSettings& fs = FormatSettings::current());
// The date part of the first form.
std::optional<QDate> parseDate(const QString& text, const FormatSettings& fs = FormatSettings::current());

// A whole number in the classic run-time form: optional sign, decimal
// digits or "$" and hexadecimal digits; a text longer than two characters
// that starts with "0x" is hexadecimal too. Anything else gives nothing.
std::optional<qint32> parseWholeNumber(QStringView text);

// As above; a text that is no whole number throws
// "'<text>' is not a valid integer value".
qint32 textToInteger(const QString& text);

// An amount: optional sign, digits, a decimal separator, an optional
// exponent; blanks around it are ignored. The decimal separator is the one
// of the settings, or the other of "." and "," unless the settings use that
// sign to group digits. Blanks, no-break spaces and the settings' group
// separator may split the whole part into groups of three digits
// ("1 500", "1,500" where "," groups), nowhere else. Words, empty texts and
// values beyond the range of a double give nothing.
std::optional<double> parseFloat(const QString& text, const FormatSettings& fs = FormatSettings::current());

// As above; anything else throws "'<text>' is not a valid floating point value".
double textToFloat(const QString& text, const FormatSettings& fs = FormatSettings::current());

} // namespace tally::text
