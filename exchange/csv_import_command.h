#pragma once

class QWidget;

namespace tally::ledger {
class Ledger;
}

namespace tally::exchange {

// "Импорт из CSV…": asks for the file and opens the import window on it.
class CsvImportCommand {
public:
    static void run(QWidget* parent, ledger::Ledger& ledger);
};

} // namespace tally::exchange
