#pragma once

#include <QString>

class QWidget;

namespace tally::ledger {
class Ledger;
}

namespace tally::exchange {

class ImportMemory;

// "Импорт из CSV…": asks for the file (in the folder used last) and opens
// the import window on it. "Отменить импорт…": takes the last import back.
class CsvImportCommand {
public:
    static void run(QWidget* parent, ledger::Ledger& ledger, const ImportMemory& memory);
    static void undoLast(QWidget* parent, ledger::Ledger& ledger, const ImportMemory& memory);
};

} // namespace tally::exchange
