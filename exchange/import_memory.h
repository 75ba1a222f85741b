#pragma once

#include "exchange/csv_import.h"
#include "platform/text/ini_file.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tally::exchange {

// What the import remembers between runs, in its own INI file beside the
// settings (code page 1251): the mapping the user made for each title
// line, the folders the file pickers last showed, and the rules that name
// a bank's lines. A file rather than a table: the folders and mappings
// belong to this computer, not to one database, and the database's
// tables stay as they are.
class ImportMemory {
public:
    static constexpr const char* kFileName = "Import.ini";

    // The file beside the settings file at `settingsPath`.
    static ImportMemory besideSettings(const QString& settingsPath);
    explicit ImportMemory(QString path) : file_(std::move(path)) {}

    const QString& path() const { return file_.path(); }

    // The mapping last used for files whose title line is `titles`.
    std::optional<ImportMapping> mappingFor(const QStringList& titles) const;
    void rememberMapping(const QStringList& titles, const ImportMapping& mapping) const;

    // "Import" or "Export": the folder its picker showed last; empty when none.
    QString folder(const QString& picker) const;
    void rememberFolder(const QString& picker, const QString& folder) const;

    QList<ImportRule> rules() const;
    void setRules(const QList<ImportRule>& rules) const;

    // A mapping as one line of text, and back (nothing for a damaged one).
    static QString mappingText(const ImportMapping& mapping);
    static std::optional<ImportMapping> mappingFromText(const QString& text);

private:
    static QString titleKey(const QStringList& titles);
    text::IniFile file_;
};

} // namespace tally::exchange
