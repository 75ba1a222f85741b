/*
 * Turns numbers, money, counts and dates into text by the separators and formats of a
 * FormatSettings, and reads such texts back. Numbers start from the digits and exponent that
 * std::to_chars gives, which are then either rounded in decimal for money or laid out in general
 * form. Reading an amount goes the other way: the text is rewritten into the plain form
 * std::from_chars takes. Dates are split into parts in the order the format names. Bad input gives
 * an empty optional, which textToInteger and textToFloat turn into a thrown Error.
 */
#include "platform/text/number_text.h"

#include "platform/text/clock.h"
#include "platform/text/error.h"

#include <QStringList>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tally::text {
namespace {

// Also the exponent from which generalForm goes over to the E form.
constexpr int kGeneralDigits = 15;

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads unsigned digits up to 0xFFFFFFFF; sign and qint32 range are left to parseWholeNumber.
// Empty input gives nothing, so a lone "-" or "$" is refused.
std::optional<qint64> parseDigits(QStringView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        const int d = c.isDigit() && c.unicode() < 0x80 ? c.unicode() - '0'
                      : (base == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
                          ? c.toLower().unicode() - 'a' + 10
                          : -1;
        if (d < 0 || d >= base)
            return std::nullopt;
        value = value * base + d;
        // Tested after each digit, so the next multiplication starts from at most 0xFFFFFFFF and
        // cannot overflow 64 bits, however long the text.
        if (value > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    return value;
}

// A decimal number 0.d1d2d3... x 10^point, digits without leading zeros.
struct Decimal {
    std::string digits;
    // With digits "15" the value is 1.5 at point 1, 1500 at point 4 and 0.015 at point -1.
    int point = 0;

    // Keeps `keep` digits, rounding half away from zero on the next one.
    void roundTo(int keep)
    {
        // The first digit lies below the place that decides the rounding, so nothing can round up:
        // 0.0005 has point -3, and two decimals ask for -1 digits.
        if (keep < 0) {
            digits.clear();
            return;
        }
        if (keep >= int(digits.size()))
            return;
        // Read before resize cuts it off. With keep 0 it is the first digit, and rounding up
        // leaves a single 1: 0.005 (digits "5", point -2) becomes digits "1", point -1, which is
        // 0.01.
        const bool up = digits[size_t(keep)] >= '5';
        digits.resize(size_t(keep));
        if (!up)
            return;
        int i = keep - 1;
        for (; i >= 0 && digits[size_t(i)] == '9'; --i)
            digits[size_t(i)] = '0';
        if (i >= 0) {
            ++digits[size_t(i)];
        } else {
            // The kept digits were all nines, or none were kept, so the number gains a place:
            // 999.995 with keep 5 turns "99999" into "100000" and point 3 into 4, which is 1000.
            digits.insert(digits.begin(), '1');
            ++point;
        }
    }
    bool isZero() const { return digits.find_first_not_of('0') == std::string::npos; }
    char digitAt(int index) const // 0-based, zeros beyond both ends
    {
        return index >= 0 && index < int(digits.size()) ? digits[size_t(index)] : '0';
    }
};

// The digits and the exponent of a magnitude in scientific form, made by
// std::to_chars, which ignores the process locale. Without a precision the
// digits are the shortest that read back as the same double. Kept in place:
// an export makes one for every amount.
struct Scientific {
    char digits[24];
    int count = 0;
    int exponent = 0;

    std::string_view view() const { return {digits, size_t(count)}; }
};

// The magnitude must be finite and not negative: a minus would be copied among the digits, and
// "inf" and "nan" have no 'e' to split at. The precision counts the digits after the first one.
Scientific scientific(double magnitude, std::optional<int> precision = std::nullopt)
{
    char buf[64];
    const auto result = precision
                            ? std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, *precision)
                            : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const std::string_view text(buf, size_t(result.ptr - buf));
    const size_t e = text.find('e');
    Scientific out;
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            out.digits[out.count++] = text[i];
    const char* exp = text.data() + e + 1;
    if (*exp == '+')
        ++exp; // from_chars takes no plus sign
    std::from_chars(exp, text.data() + text.size(), out.exponent);
    return out;
}

// Scientific form has the point after the first digit, Decimal before it, hence the added one:
// 1.5e3 is 0.15 x 10^4. The double nearest 1.005 lies slightly below it, but its shortest digits
// are "1005", so two decimals give 1.01.
Decimal shortestDecimal(double magnitude)
{
    const Scientific s = scientific(magnitude);
    return Decimal{std::string(s.view()), s.exponent + 1};
}

} // namespace

QString moneyToText(double value, const FormatSettings& fs)
{
    if (!std::isfinite(value))
        return floatToText(value, fs);
    Decimal d = shortestDecimal(std::fabs(value));
    // What a sum of amounts carries beyond the digits a double holds
    // (0,615 added up as 0,61499999999999999) goes before the kopecks are rounded.
    d.roundTo(std::max(kGeneralDigits, d.point + 2));
    // 0.61499999999999999 kept to 15 digits carries into 0.615, which now gives 0.62; one rounding
    // alone would give 0.61. The first limit grows to point + 2 for large amounts, so
    // 123456789012345.67 does not lose its kopecks before this line.
    d.roundTo(d.point + 2);
    // Tested after the rounding, so that -0.001 too comes out as zero without a minus.
    if (value == 0 || d.digits.empty() || d.isZero())
        return QStringLiteral("0") + fs.decimalSeparator + QStringLiteral("00");
    if (d.point > kMoneyDigits)
        return value < 0 ? QStringLiteral("-1 000 000 000 000 000 и меньше")
                         : QStringLiteral("1 000 000 000 000 000 и больше");

    QString out = value < 0 ? QStringLiteral("-") : QString();
    // There is no whole digit, so one zero is written, and digitAt gives zeros for negative
    // places: 0.01 has digits "1" and point -1, and its decimals are places -1 and 0.
    if (d.point <= 0) {
        out += QLatin1Char('0');
    } else {
        for (int i = 0; i < d.point; ++i)
            out += QLatin1Char(d.digitAt(i));
    }
    out += fs.decimalSeparator;
    out += QLatin1Char(d.digitAt(d.point));
    out += QLatin1Char(d.digitAt(d.point + 1));
    return out;
}

namespace {

// The general form of a magnitude given by its significant digits and
// decimal exponent, trailing zeros dropped, in ASCII with one byte standing
// for the decimal separator (at `separatorAt`, -1 when there is none).
struct GeneralText {
    // The longest text takes 24 bytes: a minus, 17 digits, the separator, and either "E-324" or
    // five zeros. put relies on that and does not test for room.
    char bytes[48];
    int size = 0;
    int separatorAt = -1;

    void put(char c) { bytes[size++] = c; }
    void putSeparator()
    {
        separatorAt = size;
        put('.');
    }
    void put(std::string_view text)
    {
        for (const char c : text)
            put(c);
    }

    QString toString(const FormatSettings& fs) const
    {
        QString out = QString::fromLatin1(bytes, size);
        if (separatorAt >= 0)
            out[separatorAt] = fs.decimalSeparator;
        return out;
    }
    void appendUtf8(QByteArray& out, const FormatSettings& fs) const
    {
        if (separatorAt < 0) {
            out.append(bytes, size);
            return;
        }
        // A separator outside ASCII takes several bytes in UTF-8, so the text goes out in two
        // pieces around it instead of being patched in place.
        out.append(bytes, separatorAt);
        const QChar sep = fs.decimalSeparator;
        if (sep.unicode() < 0x80)
            out.append(char(sep.unicode()));
        else
            out.append(QStringView(&sep, 1).toUtf8());
        out.append(bytes + separatorAt + 1, size - separatorAt - 1);
    }
};

GeneralText generalForm(bool negative, std::string_view digits, int exponent)
{
    // The exponent fixes the place of the first digit, so zeros at the end can go: 1500 becomes
    // "15" and is filled up again below. One digit must stay for front().
    while (digits.size() > 1 && digits.back() == '0')
        digits.remove_suffix(1);

    GeneralText out;
    if (negative)
        out.put('-');
    const int count = int(digits.size());
    // 1e14 is written out and 1e15 becomes 1E15; 0.00001 has exponent -5 and is written out,
    // 0.000001 becomes 1E-6.
    if (exponent >= kGeneralDigits || exponent < -5) {
        out.put(digits.front());
        if (count > 1) {
            out.putSeparator();
            out.put(digits.substr(1));
        }
        out.put('E');
        char buf[8];
        out.put(std::string_view(buf, size_t(std::to_chars(buf, buf + sizeof buf, exponent).ptr - buf)));
    } else if (exponent >= 0) {
        for (int i = 0; i <= exponent; ++i)
            out.put(i < count ? digits[size_t(i)] : '0');
        if (count > exponent + 1) {
            out.putSeparator();
            out.put(digits.substr(size_t(exponent + 1)));
        }
    } else {
        out.put('0');
        out.putSeparator();
        for (int i = 0; i < -exponent - 1; ++i)
            out.put('0');
        out.put(digits);
    }
    return out;
}

GeneralText fifteenDigitForm(double value)
{
    // The precision leaves out the digit before the point, so 14 gives 15 digits. A carry is
    // already in the exponent: 0.9999999999999999 comes as 1.00000000000000e+00 and is shown as 1.
    const Scientific s = scientific(std::fabs(value), kGeneralDigits - 1);
    return generalForm(value < 0, s.view(), s.exponent);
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
    return fifteenDigitForm(value).toString(fs);
}

double generalFormValue(double value)
{
    if (std::isnan(value))
        return std::numeric_limits<double>::quiet_NaN();
    if (value == 0)
        return 0.0; // "0" for both zeros
    if (std::isinf(value))
        return value;
    // The digits floatToText shows; fifteen of them read back unchanged.
    char buf[64];
    // 0.1 + 0.2 is 0.30000000000000004; written to fifteen digits and read back it becomes the
    // double 0.3, which has the same text.
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kGeneralDigits - 1);
    double out = 0;
    std::from_chars(buf, written.ptr, out);
    return out;
}

void appendFloatExactText(QByteArray& utf8, double value, const FormatSettings& fs)
{
    if (!std::isfinite(value)) {
        utf8 += floatToText(value, fs).toUtf8();
        return;
    }
    if (value == 0) {
        utf8 += std::signbit(value) ? "-0" : "0";
        return;
    }
    // A normal double is at most half a unit of its last bit from its
    // shortest digits, and 15-digit decimals lie further apart than that
    // unit: where fifteen digits read back, they are the shortest digits.
    // So the shortest digits are the answer either way, with no reading
    // back. Below DBL_MIN the unit is coarser, and fifteen digits that read
    // back may be longer than the shortest.
    if (std::fabs(value) < std::numeric_limits<double>::min()) {
        // For the smallest subnormal fifteen digits give 4.94065645841247E-324, which reads back,
        // while the shortest form is 5E-324. The longer text is what floatToText shows, so it
        // wins.
        const GeneralText general = fifteenDigitForm(value);
        const std::optional<double> back = parseFloat(general.toString(fs), fs);
        if (back && std::bit_cast<quint64>(*back) == std::bit_cast<quint64>(value)) {
            general.appendUtf8(utf8, fs);
            return;
        }
    }
    const Scientific s = scientific(std::fabs(value));
    generalForm(value < 0, s.view(), s.exponent).appendUtf8(utf8, fs);
}

QString floatToExactText(double value, const FormatSettings& fs)
{
    QByteArray utf8;
    appendFloatExactText(utf8, value, fs);
    return QString::fromUtf8(utf8);
}

QString countToText(qint64 value, const FormatSettings& fs)
{
    // The smallest qint64 has no positive counterpart, so one is added before the negation and the
    // other one afterwards, in unsigned arithmetic.
    const QString digits = QString::number(value < 0 ? -(value + 1) + 1ULL : quint64(value));
    QString out = value < 0 ? QStringLiteral("-") : QString();
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += fs.groupSeparator;
        out += digits[i];
    }
    return out;
}

// Returns a reference to one of the arguments, so it must not outlive temporaries passed in. The
// last two digits are looked at first: 112 takes many although it ends in 2, and 122 takes few.
const QString& nounAfterCount(qint64 value, const QString& one, const QString& few, const QString& many)
{
    const quint64 n = value < 0 ? quint64(-(value + 1)) + 1 : quint64(value);
    if (n % 100 >= 11 && n % 100 <= 14)
        return many;
    switch (n % 10) {
    case 1:
        return one;
    case 2:
    case 3:
    case 4:
        return few;
    default:
        return many;
    }
}

QString countWithNoun(qint64 value, const QString& one, const QString& few, const QString& many,
                      const FormatSettings& fs)
{
    return countToText(value, fs) + QLatin1Char(' ') + nounAfterCount(value, one, few, many);
}

namespace {

// A date format of numeric fields (d, dd, M, MM, yy, yyyy) and separators,
// read once: QDate::toString reads its format again for every date, which
// shows in an export of every entry. Any other form is left to Qt.
class NumericDateFormat {
public:
    // Cuts the format into runs of one character: "dd.MM.yyyy" gives a day of width 2, ".", a
    // month of width 2, "." and a year of width 4. A single unknown run, such as "MMM" or a quote,
    // clears numeric_, and text then hands the whole format to Qt.
    explicit NumericDateFormat(const QString& format) : format_(format)
    {
        for (qsizetype i = 0; i < format.size();) {
            const QChar c = format[i];
            qsizetype run = 1;
            while (i + run < format.size() && format[i + run] == c)
                ++run;
            if (c == u'd' && run <= 2)
                parts_.push_back({Part::Day, int(run), {}});
            else if (c == u'M' && run <= 2)
                parts_.push_back({Part::Month, int(run), {}});
            else if (c == u'y' && (run == 2 || run == 4))
                parts_.push_back({Part::Year, int(run), {}});
            else if (c.isLetter() || c == u'\'')
                numeric_ = false;
            else
                parts_.push_back({Part::Literal, 0, QString(run, c)});
            i += run;
        }
    }
    const QString& format() const { return format_; }

    QString text(const QDate& date) const
    {
        // number has room for four digits, so years outside 1..9999 go to Qt, as invalid dates do.
        if (!numeric_ || !date.isValid() || date.year() < 1 || date.year() > 9999)
            return date.toString(format_);
        QString out;
        out.reserve(10);
        for (const Part& p : parts_) {
            switch (p.kind) {
            case Part::Day:
                number(out, date.day(), p.width);
                break;
            case Part::Month:
                number(out, date.month(), p.width);
                break;
            case Part::Year:
                number(out, p.width == 2 ? date.year() % 100 : date.year(), p.width);
                break;
            case Part::Literal:
                out += p.literal;
                break;
            }
        }
        return out;
    }

private:
    struct Part {
        enum Kind { Day, Month, Year, Literal } kind;
        int width;
        QString literal;
    };
    static void number(QString& out, int value, int width)
    {
        char digits[4];
        int n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0 && n < 4);
        for (int pad = n; pad < width; ++pad)
            out += u'0';
        while (n > 0)
            out += QLatin1Char(digits[--n]);
    }

    QString format_;
    std::vector<Part> parts_;
    bool numeric_ = true;
};

} // namespace

QString dateToText(const QDate& date, const FormatSettings& fs)
{
    // Each thread has its own, so no lock is needed. It is rebuilt whenever the format differs
    // from the last one, so switching formats in turn prepares anew each time.
    thread_local std::optional<NumericDateFormat> prepared;
    if (!prepared || prepared->format() != fs.shortDateFormat)
        prepared.emplace(fs.shortDateFormat);
    return prepared->text(date);
}

QString dateTimeToText(const QDateTime& moment, const FormatSettings& fs)
{
    const QString date = dateToText(moment.date(), fs);
    if (moment.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + moment.time().toString(fs.longTimeFormat);
}

namespace {

// Parts are read by position in the format's order, and their number tells what was left out:
// three are a full date, two lack the year, and one is a day that needs a month in defaults.
std::optional<QDate> parseDateOnly(const QString& input, const DateDefaults& defaults, const FormatSettings& fs)
{
    // The order of day, month and year and the separator come from the format.
    QString order;
    QChar separator;
    for (const QChar c : fs.shortDateFormat) {
        const QChar lower = c.toLower();
        if (lower == QLatin1Char('d') || lower == QLatin1Char('m') || lower == QLatin1Char('y')) {
            if (!order.contains(lower))
                order += lower;
        } else if (separator.isNull() && !c.isSpace()) {
            separator = c;
        }
    }
    if (order.size() != 3 || separator.isNull())
        return std::nullopt;
    const QStringList parts = input.split(separator);
    const bool dayAlone = parts.size() == 1 && defaults.month >= 1 && defaults.month <= 12;
    if (parts.size() != 2 && parts.size() != 3 && !dayAlone)
        return std::nullopt;
    int day = 0, month = defaults.month, year = defaults.year;
    // With "yyyy-MM-dd" a text of two parts would fill year and month and leave the day unknown,
    // so the count is checked after the loop.
    int given = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.isEmpty() || part.size() > 4)
            return std::nullopt;
        for (const QChar c : part)
            if (!isDigit(c))
                return std::nullopt;
        const int value = part.toInt();
        const QChar what = dayAlone ? QLatin1Char('d') : order[i];
        if (what == QLatin1Char('d')) {
            day = value;
        } else if (what == QLatin1Char('m')) {
            month = value;
        } else {
            // 49 becomes 2049 and 50 becomes 1950; three or four digits are taken as they stand.
            year = part.size() <= 2 ? (value < 50 ? 2000 + value : 1900 + value) : value;
        }
        ++given;
    }
    // With two parts the year is the one left out, and it must be last.
    if (given == 2 && order[2] != QLatin1Char('y'))
        return std::nullopt;
    const QDate date(year, month, day);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

} // namespace

std::optional<QDateTime> parseDateTime(const QString& input, const FormatSettings& fs)
{
    return parseDateTime(input, DateDefaults{Clock::today().year(), 0}, fs);
}

std::optional<QDateTime> parseDateTime(const QString& input, const DateDefaults& defaults, const FormatSettings& fs)
{
    const QString text = input.trimmed();
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    const auto date = parseDateOnly(blank < 0 ? text : text.left(blank), defaults, fs);
    if (!date)
        return std::nullopt;
    if (blank < 0)
        return QDateTime(*date, QTime(0, 0));
    const QTime time = QTime::fromString(text.mid(blank + 1).trimmed(), fs.longTimeFormat);
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(*date, time);
}

std::optional<QDate> parseDate(const QString& input, const FormatSettings& fs)
{
    const auto moment = parseDateTime(input, fs);
    return moment ? std::optional<QDate>(moment->date()) : std::nullopt;
}

std::optional<qint32> parseWholeNumber(QStringView text)
{
    // Tested before the sign is taken off, so "-0x10" reaches the decimal branch and fails at the
    // x. "0xFFFFFFFF" is a bit pattern and gives -1.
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
    // The sign is applied in 64 bits before the range test, so -2147483648 passes and 2147483648
    // does not.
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

namespace {

// Blanks that people put between groups of digits, besides the settings' own.
bool isGroupBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

} // namespace

// Walks the text once with the index i and copies what it accepts into plain. A character that no
// step takes leaves i short of the end, which refuses the text.
std::optional<double> parseFloat(const QString& input, const FormatSettings& fs)
{
    const QString text = input.trimmed();
    const auto isGroupSign = [&](QChar c) {
        return c != fs.decimalSeparator && (isGroupBlank(c) || c == fs.groupSeparator);
    };
    const auto isDecimalSign = [&](QChar c) {
        // Where "." groups, "1.500" is 1500 and "1.5" is refused for its short group. Where only
        // blanks group, "1.5" and "1,5" are the same number.
        return c == fs.decimalSeparator || ((c == QLatin1Char('.') || c == QLatin1Char(',')) && c != fs.groupSeparator);
    };

    std::string plain; // the number in the form std::from_chars reads
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        if (text[i] == QLatin1Char('-'))
            plain += '-';
        ++i;
    }
    const auto takeDigits = [&] {
        qsizetype n = 0;
        for (; i < text.size() && isDigit(text[i]); ++i, ++n)
            plain += char(text[i].unicode());
        return n;
    };

    // The whole part: the first group of digits, then groups of exactly three.
    qsizetype mantissaDigits = takeDigits();
    // Groups may follow only a first run of one to three digits: "1500 000" skips the loop and
    // fails at the blank.
    if (mantissaDigits > 0 && mantissaDigits <= 3) {
        while (i + 1 < text.size() && isGroupSign(text[i]) && isDigit(text[i + 1])) {
            ++i;
            const qsizetype group = takeDigits();
            if (group != 3)
                return std::nullopt;
            mantissaDigits += group;
        }
    }
    if (i < text.size() && isDecimalSign(text[i])) {
        plain += '.';
        ++i;
        mantissaDigits += takeDigits();
    }
    // Digits on both sides are counted, so ",5" and "5," pass while a lone sign or separator does
    // not.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
            plain += char(text[i++].unicode());
        if (takeDigits() == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;

    double value = 0;
    // A leading plus was not copied into plain because from_chars refuses it. The checks also turn
    // away 1e400.
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double textToFloat(const QString& text, const FormatSettings& fs)
{
    const auto v = parseFloat(text, fs);
    if (!v)
        throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return *v;
}

} // namespace tally::text
