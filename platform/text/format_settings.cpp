#include "platform/text/format_settings.h"

#include <optional>

namespace tally::text {
namespace {

std::optional<FormatSettings>& currentSlot()
{
    static std::optional<FormatSettings> slot;
    return slot;
}

// A two-digit year would not read back as the same date.
QString withFullYear(QString format)
{
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

// Qt's long time forms carry the time zone; a table cell does not want it.
QString withoutTimeZone(QString format)
{
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

} // namespace

FormatSettings FormatSettings::russian()
{
    return FormatSettings{};
}

FormatSettings FormatSettings::fromLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return russian();
    FormatSettings s;
    const QString point = locale.decimalPoint();
    s.decimalSeparator = point.isEmpty() ? QLatin1Char(',') : point.front();
    const QString group = locale.groupSeparator();
    s.groupSeparator = group.isEmpty() ? QChar(0x00A0) : group.front();
    s.shortDateFormat = withFullYear(locale.dateFormat(QLocale::ShortFormat));
    s.longTimeFormat = withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
    return s;
}

const FormatSettings& FormatSettings::current()
{
    auto& slot = currentSlot();
    if (!slot)
        slot = fromLocale(QLocale::system());
    return *slot;
}

void FormatSettings::setCurrent(const FormatSettings& settings)
{
    currentSlot() = settings;
}

} // namespace tally::text
