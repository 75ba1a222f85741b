#include "platform/text/number_text.h"

#include "platform/text/error.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tally::text {
namespace {

constexpr int kGeneralDigits = 15;

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

std::optional<qint64> parseDigits(QStringView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        const int d = c.isDigit() && c.unicode() < 0x80 ? c.unicode() - '0'
            : (base == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
                ? c.toLower().unicode() - 'a' + 10 : -1;
        if (d < 0 || d >= base)
            return std::nullopt;
        value = value * base + d;
        if (value > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    return value;
}

} // namespace

QString floatToText(double value, const FormatSettings& fs)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0");

    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", kGeneralDigits - 1, value);
    // buf: [-]d.dddddddddddddde[+-]xx
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    QString digits;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            digits += QLatin1Char(*p);
    const int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString out = negative ? QStringLiteral("-") : QString();
    if (exponent >= kGeneralDigits || exponent < -5) {
        out += digits.front();
        if (digits.size() > 1)
            out += fs.decimalSeparator + digits.mid(1);
        out += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent >= 0) {
        const QString whole = digits.left(exponent + 1).leftJustified(exponent + 1, QLatin1Char('0'));
        out += whole;
        if (digits.size() > exponent + 1)
            out += fs.decimalSeparator + digits.mid(exponent + 1);
    } else {
        out += QLatin1Char('0') + QString(fs.decimalSeparator)
            + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return out;
}

QString dateToText(const QDate& date, const FormatSettings& fs)
{
    return date.toString(fs.shortDateFormat);
}

QString dateTimeToText(const QDateTime& moment, const FormatSettings& fs)
{
    const QString date = dateToText(moment.date(), fs);
    if (moment.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + moment.time().toString(fs.longTimeFormat);
}

std::optional<qint32> parseWholeNumber(QStringView text)
{
    if (text.size() > 2 && text[0] == QLatin1Char('0')
        && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X'))) {
        const auto v = parseDigits(text.mid(2), 16);
        return v ? std::optional<qint32>(static_cast<qint32>(static_cast<quint32>(*v))) : std::nullopt;
    }
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+'))) {
        negative = text[0] == QLatin1Char('-');
        text = text.mid(1);
    }
    if (!text.isEmpty() && text[0] == QLatin1Char('$')) {
        const auto v = parseDigits(text.mid(1), 16);
        if (!v)
            return std::nullopt;
        const auto u = static_cast<qint32>(static_cast<quint32>(*v));
        return negative ? -u : u;
    }
    const auto v = parseDigits(text, 10);
    if (!v)
        return std::nullopt;
    const qint64 signedValue = negative ? -*v : *v;
    if (signedValue > std::numeric_limits<qint32>::max() || signedValue < std::numeric_limits<qint32>::min())
        return std::nullopt;
    return static_cast<qint32>(signedValue);
}

qint32 textToInteger(const QString& text)
{
    const auto v = parseWholeNumber(text);
    if (!v)
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return *v;
}

std::optional<double> parseFloat(const QString& input)
{
    const QString text = input.trimmed();
    QByteArray plain; // the number in the C form strtod reads
    qsizetype i = 0;
    auto take = [&](auto pred) {
        qsizetype n = 0;
        while (i < text.size() && pred(text[i])) {
            plain += static_cast<char>(text[i].unicode());
            ++i;
            ++n;
        }
        return n;
    };
    take([&](QChar c) { return plain.isEmpty() && (c == QLatin1Char('-') || c == QLatin1Char('+')); });
    qsizetype mantissaDigits = take(isDigit);
    if (i < text.size() && (text[i] == QLatin1Char('.') || text[i] == QLatin1Char(','))) {
        plain += '.';
        ++i;
        mantissaDigits += take(isDigit);
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
            plain += static_cast<char>(text[i++].unicode());
        if (take(isDigit) == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    const double value = std::strtod(plain.constData(), nullptr);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

double textToFloat(const QString& text)
{
    const auto v = parseFloat(text);
    if (!v)
        throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return *v;
}

} // namespace tally::text
