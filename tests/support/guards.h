#pragma once

#include "platform/text/format_settings.h"
#include "platform/widgets/file_dialogs.h"

#include <QByteArray>
#include <QDateTime>
#include <optional>

namespace tally::test {

// Each guard sets one of the program's process-wide seams and puts it back
// when it goes out of scope, so a test that fails half-way leaves nothing
// behind for the next one.

// "Now" fixed at a moment while the guard lives.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& now);
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

// Number and date conventions of the test's choice; the ones in force
// before (the process locale's, unless a test changed them) come back.
class FormatSettingsGuard {
public:
    FormatSettingsGuard();
    explicit FormatSettingsGuard(const text::FormatSettings& settings);
    ~FormatSettingsGuard();
    FormatSettingsGuard(const FormatSettingsGuard&) = delete;
    FormatSettingsGuard& operator=(const FormatSettingsGuard&) = delete;

    void set(const text::FormatSettings& settings);

private:
    text::FormatSettings before_;
};

// Answers every file dialog while it lives; the real dialog comes back.
class FilePicks {
public:
    explicit FilePicks(widgets::FileDialogs::Picker picker);
    ~FilePicks();
    FilePicks(const FilePicks&) = delete;
    FilePicks& operator=(const FilePicks&) = delete;
};

// Sets an environment variable while it lives (unsets it for a null
// value); what was there comes back.
class EnvironmentGuard {
public:
    EnvironmentGuard(const char* name, const QByteArray& value);
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> before_;
};

// While it lives the process acts as an unprivileged user, so permission
// checks apply even when the suite runs as root (as CI does). The given
// paths are handed to that user first. Nothing changes for a process that
// is not root.
class AsUnprivilegedUser {
public:
    explicit AsUnprivilegedUser(const QStringList& ownPaths = {});
    ~AsUnprivilegedUser();
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

    bool ok() const { return ok_; }

private:
    bool switched_ = false;
    bool ok_ = true;
};

} // namespace tally::test
