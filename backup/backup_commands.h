#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace tally::db {
class Database;
struct Credentials;
} // namespace tally::db

namespace tally::backup {

// "Резервная копия…": asks for the .fbk file, saves the open database's
// backup with a progress window whose "Отмена" leaves no copy, checks it
// and says how many records the checked copy holds, or what went wrong.
class BackupCommand {
public:
    static constexpr const char* kProgressName = "BackupProgress";
    static constexpr const char* kFilter = "Резервные копии firebird(*.fbk)|*.fbk";

    static void run(QWidget* parent, const db::Database& database);
};

// "Восстановить из копии…": asks for a .fbk file and a new database file,
// restores and checks it, and offers to work with it: the restored file's
// path when the user agrees, for the caller to switch to.
class RestoreCommand {
public:
    static constexpr const char* kProgressName = "RestoreProgress";

    static std::optional<QString> run(QWidget* parent, const db::Credentials& credentials);
};

} // namespace tally::backup
