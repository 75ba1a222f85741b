#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tally::test {

// A fresh database file made by the program's own tool, in a directory that
// disappears with the object.
class TempDatabase {
public:
    explicit TempDatabase(bool demo = false, QDate today = QDate(2026, 3, 5));
    // The file at relativePath in the directory, its folders made as needed.
    explicit TempDatabase(const QString& relativePath, bool demo = false, QDate today = QDate(2026, 3, 5));

    const QString& path() const { return path_; }
    QString dir() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    // Runs SQL in its own connection and commits (for set-up and checks
    // that must not go through the code under test).
    void execute(const QString& sql) const;
    // The first column of the first row, as text ("" when NULL or no row).
    QString scalar(const QString& sql) const;

    // Every row, its columns' texts (as the program shows them) joined by ";".
    QStringList rows(const QString& sql) const;
    // The same from any database file.
    static QStringList rowsIn(const QString& path, const QString& sql);

private:
    QTemporaryDir dir_;
    QString path_;
};

} // namespace tally::test
