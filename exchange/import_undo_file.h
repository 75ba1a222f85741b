#pragma once

#include "exchange/import_memory.h"
#include "ledger/import_writes.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace tally::exchange {

// The last import, kept beside the import's memory so that it can be taken
// back after the program was closed: the database it went into, the file
// it came from, when, and its rows as stored. A file of this computer, like
// the memory: the database's tables stay as they are.
class ImportUndoFile {
public:
    static constexpr const char* kFileName = "LastImport.txt";

    struct Import {
        QString database;
        QString fileName; // without its folder
        QDateTime when;
        ledger::ImportedRows rows;
    };

    static ImportUndoFile besideMemory(const ImportMemory& memory);
    explicit ImportUndoFile(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }

    // Replaces the kept import; a failure throws (tally::Error, in Russian).
    void keep(const QString& database, const QString& fileName, const QDateTime& when,
              const ledger::ImportedRows& rows) const;
    // The kept import; nothing when there is none or the file is damaged.
    std::optional<Import> kept() const;
    // Forgets the kept import; a failure throws.
    void forget() const;

private:
    QString path_;
};

} // namespace tally::exchange
