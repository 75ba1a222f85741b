#pragma once

#include <QString>
#include <QStringList>

namespace tally::text {

// A settings file of the usual INI form, in code page 1251. Every read looks
// at the file as it is now and every write reaches the file at once.
class IniFile {
public:
    // Values are cut to this many characters when read.
    static constexpr int kMaxValueLength = 2047;

    explicit IniFile(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }

    // Section and key match without regard to case; blanks around the value
    // and one pair of enclosing quotes are removed. A missing file or key
    // gives the default; a present key with nothing after "=" gives "".
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;

    // Any non-zero whole number is true, zero false; a missing key, an empty
    // text or one that is no whole number gives the default.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Replaces the key's value in its line, or adds the key to its section,
    // or adds the section at the end; creates the file. Every other line
    // stays as it was. Written through AtomicFile::writeAll: a file that
    // cannot be written throws the reason in Russian and stays byte for
    // byte as it was. Refuses, leaving the file as it is, a value holding a
    // line break and a file that cannot be read.
    void writeString(const QString& section, const QString& key, const QString& value) const;
    void writeBool(const QString& section, const QString& key, bool value) const;

private:
    QString path_;
};

} // namespace tally::text
