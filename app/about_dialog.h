#pragma once

#include <QDialog>
#include <QString>
#include <optional>

namespace tally::ledger {
class Ledger;
}

// What "О программе" says of the open database.
struct DatabaseFacts {
    QString path;
    QString server; // empty: the embedded engine on this machine
    qint64 sizeBytes = 0;
    qint64 entries = 0;
};

namespace tally::app {

// The program's name, version and licence, and the database it works in.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // `facts` empty: no database is open; `whyNot` then says why, if known.
    AboutDialog(const std::optional<DatabaseFacts>& facts, const QString& whyNot, QWidget* parent = nullptr);

    // Reads the facts of the ledger's database; throws what the reading throws.
    static DatabaseFacts read(tally::ledger::Ledger& ledger, const QString& path);
    static QString databaseText(const std::optional<DatabaseFacts>& facts, const QString& whyNot);
    static QString version();
};

} // namespace tally::app
