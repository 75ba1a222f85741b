/*
 * Changes process-wide state in constructors and puts it back in destructors: the clock, the
 * format settings, the file dialog picker, an environment variable and the effective user. The
 * settings and environment guards save the earlier value and restore it, so they can be nested.
 * The clock and picker guards save nothing and just reset.
 */
#include "support/guards.h"

#include "platform/text/clock.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tally::test {

FixedClock::FixedClock(const QDateTime& now)
{
    text::Clock::set(now);
}

FixedClock::~FixedClock()
{
    text::Clock::reset();
}

FormatSettingsGuard::FormatSettingsGuard() : before_(text::FormatSettings::current()) {}

// Delegating first fills before_ with the earlier settings, before set() replaces them.
FormatSettingsGuard::FormatSettingsGuard(const text::FormatSettings& settings) : FormatSettingsGuard()
{
    set(settings);
}

FormatSettingsGuard::~FormatSettingsGuard()
{
    text::FormatSettings::setCurrent(before_);
}

void FormatSettingsGuard::set(const text::FormatSettings& settings)
{
    text::FormatSettings::setCurrent(settings);
}

FilePicks::FilePicks(widgets::FileDialogs::Picker picker)
{
    widgets::FileDialogs::setPicker(std::move(picker));
}

FilePicks::~FilePicks()
{
    widgets::FileDialogs::setPicker({});
}

namespace {
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
} // namespace

// The pointer alone is kept, so the name must outlive the guard; a literal does.
EnvironmentGuard::EnvironmentGuard(const char* name, const QByteArray& value) : name_(name)
{
    // before_ stays empty for an unset variable, which is not the same as one set to an empty
    // text.
    if (qEnvironmentVariableIsSet(name))
        before_ = qgetenv(name);
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

EnvironmentGuard::~EnvironmentGuard()
{
    if (before_)
        qputenv(name_, *before_);
    else
        qunsetenv(name_);
}

AsUnprivilegedUser::AsUnprivilegedUser(const QStringList& ownPaths)
{
    if (geteuid() != 0)
        return;
    for (const QString& path : ownPaths) {
        if (chown(QFile::encodeName(path).constData(), kNobody, kNogroup) != 0) {
            ADD_FAILURE() << "cannot hand " << path.toStdString() << " to the unprivileged user";
            ok_ = false;
        }
    }
    // The group first: once the user is no longer root it cannot change it.
    if (setegid(kNogroup) != 0 || seteuid(kNobody) != 0) {
        ADD_FAILURE() << "cannot act as the unprivileged user";
        ok_ = false;
        // seteuid comes last, so the user is still root here and can take the group back.
        setegid(0);
        return;
    }
    switched_ = true;
}

AsUnprivilegedUser::~AsUnprivilegedUser()
{
    if (!switched_)
        return;
    if (seteuid(0) != 0 || setegid(0) != 0)
        ADD_FAILURE() << "cannot become root again";
}

} // namespace tally::test
