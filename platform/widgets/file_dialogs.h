#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace tally::widgets {

// Every file dialog of the program goes through here, so a test can pick
// the file instead of a user.
class FileDialogs {
public:
    using Picker = std::function<std::optional<QString>(const QString& filter)>;

    // filter in the classic "description|pattern" form; nothing when
    // cancelled. The dialog opens in `folder` when one is given.
    static std::optional<QString> openFile(QWidget* parent, const QString& filter, const QString& folder = QString());
    // A file to write: the dialog asks before replacing one (unless told
    // not to, for a caller that never replaces a file) and adds the
    // filter's first extension to a name typed without one. The picker
    // answers this one too.
    static std::optional<QString> saveFile(QWidget* parent, const QString& filter, const QString& suggestedName,
                                           bool confirmOverwrite = true);

    // "Файлы firebird(*.fdb)|*.fdb" -> "Файлы firebird(*.fdb) (*.fdb)".
    static QString qtFilter(const QString& classicFilter);

    static void setPicker(Picker picker);
};

} // namespace tally::widgets
