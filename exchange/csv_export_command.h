#pragma once

class QWidget;

namespace tally::ledger {
class Ledger;
}

namespace tally::exchange {

class ImportMemory;

// "Экспорт в CSV…": asks for the file (in the folder used last), writes every entry with a progress
// window whose "Отмена" leaves no file, and says how many were written.
class CsvExportCommand {
public:
    static constexpr const char* kProgressName = "CsvExportProgress";

    static void run(QWidget* parent, ledger::Ledger& ledger, const ImportMemory& memory);
};

} // namespace tally::exchange
