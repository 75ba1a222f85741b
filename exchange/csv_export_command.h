#pragma once

class QWidget;

namespace tally::ledger {
class Ledger;
}

namespace tally::exchange {

// "Экспорт в CSV…": asks for the file, writes every entry with a progress
// window whose "Отмена" leaves no file, and says how many were written.
class CsvExportCommand {
public:
    static constexpr const char* kProgressName = "CsvExportProgress";

    static void run(QWidget* parent, ledger::Ledger& ledger);
};

} // namespace tally::exchange
