/*
 * Recognises a bank statement by the titles in its first record and turns them into an import
 * mapping. recognise() normalises the header, tries the presets of all() in their order and takes
 * the first whose signature is found, unless isOwnList() claims the header. Titles are compared in
 * the form normalTitle() gives, so case, outer spaces and ё do not matter.
 */
#include "exchange/bank_presets.h"

#include "exchange/entry_export.h"

#include <algorithm>

namespace tally::exchange {
namespace {

// Expects `header` normalised already and normalises only `titles`. The order of `titles` wins
// over the order of columns: with «Сумма в рублях» listed before «Сумма», a file having «Сумма» in
// column 2 and «Сумма в рублях» in column 5 gives 5. An empty list of titles gives kNoColumn.
int columnOf(const QStringList& titles, const QStringList& header)
{
    for (const QString& t : titles)
        for (int c = 0; c < header.size(); ++c)
            if (header[c] == BankPresets::normalTitle(t))
                return c;
    return ImportMapping::kNoColumn;
}

} // namespace

QString BankPresets::normalTitle(const QString& title)
{
    // Case folding comes before the replacement, so a capital Ё is caught as well: " Сумма в
    // валюте Счёта" becomes "сумма в валюте счета".
    QString t = CsvImport::withoutFormulaGuard(title).trimmed().toCaseFolded();
    t.replace(QChar(0x0451), QChar(0x0435)); // ё -> е
    return t;
}

bool BankPresets::isOwnList(const QStringList& titles)
{
    // A single one of these titles is enough to settle the answer, whatever the other columns are.
    static const QStringList ownOnly = {QStringLiteral("Вид"), QStringLiteral("Год"), QStringLiteral("Месяц"),
                                        QStringLiteral("Проект")};
    // These titles decide only together: the header counts as an own list when every title that is
    // not blank is among them. «Дата» with «Описание» does, while one title outside the list makes
    // it a possible bank file. A header of blanks alone counts as own too.
    static const QStringList plain = EntryExport::header()
                                     + QStringList{QStringLiteral("Дата"), QStringLiteral("Описание"),
                                                   QStringLiteral("Название"), QStringLiteral("Наименование")};
    const auto among = [](const QString& title, const QStringList& list) {
        return std::any_of(list.begin(), list.end(),
                           [&](const QString& t) { return normalTitle(t) == normalTitle(title); });
    };
    bool allPlain = true;
    for (const QString& t : titles) {
        if (among(t, ownOnly))
            return true;
        allPlain = allPlain && (normalTitle(t).isEmpty() || among(t, plain));
    }
    return allPlain;
}

const QList<BankPreset>& BankPresets::all()
{
    using Rule = ImportMapping::KindRule;
    // The order matters, as the first fit wins: the general entry stays last, or it would take a
    // card statement that also has «Сумма операции» and read the wrong amount column. In a
    // signature each inner list holds alternatives for one column, and every inner list must be
    // matched. The values are positional; an empty title list means the bank has no such column.
    static const QList<BankPreset> presets = {
        // Card statement: code page 1251, quoted fields, the day with its
        // time, expenses negative, a purchase abroad in roubles in «Сумма
        // платежа», failed payments marked in «Статус».
        {QStringLiteral("Тинькофф"),
         {{QStringLiteral("Дата операции")},
          {QStringLiteral("Дата платежа")},
          {QStringLiteral("Номер карты")},
          {QStringLiteral("Статус")},
          {QStringLiteral("Сумма платежа")},
          {QStringLiteral("Валюта платежа")}},
         CsvEncoding::Cp1251,
         QLatin1Char(';'),
         {QStringLiteral("Дата операции")},
         {QStringLiteral("Описание")},
         {QStringLiteral("Сумма платежа")},
         {},
         {QStringLiteral("Статус")},
         {QStringLiteral("OK")},
         Rule::MinusIsExpense},
        // Account statement: UTF-8, the amount in the account's currency
        // (roubles) without a sign for what went out and with "+" for what
        // came in.
        {QStringLiteral("Сбербанк"),
         {{QStringLiteral("Дата операции")},
          {QStringLiteral("Дата обработки")},
          {QStringLiteral("Код авторизации")},
          {QStringLiteral("Сумма в валюте счёта")}},
         CsvEncoding::Utf8WithMark,
         QLatin1Char(';'),
         {QStringLiteral("Дата операции")},
         {QStringLiteral("Описание")},
         {QStringLiteral("Сумма в валюте счёта")},
         {},
         {},
         {},
         Rule::PlusIsIncome},
        // Any other bank: a day and an amount with the common titles;
        // expenses negative, or a pair of columns for what went out and came in.
        {QStringLiteral("Банк (общий вид)"),
         {{QStringLiteral("Дата операции"), QStringLiteral("Дата"), QStringLiteral("Дата проводки")},
          {QStringLiteral("Сумма в рублях"), QStringLiteral("Сумма"), QStringLiteral("Сумма операции"),
           QStringLiteral("Списание"), QStringLiteral("Расход")}},
         CsvEncoding::Utf8,
         QLatin1Char(';'),
         {QStringLiteral("Дата операции"), QStringLiteral("Дата"), QStringLiteral("Дата проводки")},
         {QStringLiteral("Описание"), QStringLiteral("Описание операции"), QStringLiteral("Назначение платежа"),
          QStringLiteral("Наименование"), QStringLiteral("Контрагент")},
         {QStringLiteral("Сумма в рублях"), QStringLiteral("Сумма"), QStringLiteral("Сумма операции"),
          QStringLiteral("Списание"), QStringLiteral("Расход")},
         {QStringLiteral("Зачисление"), QStringLiteral("Приход")},
         {QStringLiteral("Статус")},
         {QStringLiteral("OK"), QStringLiteral("Исполнено"), QStringLiteral("Выполнено"), QStringLiteral("Успешно")},
         Rule::MinusIsExpense},
    };
    return presets;
}

std::optional<RecognisedBank> BankPresets::recognise(const CsvTable& table)
{
    if (table.isEmpty())
        return std::nullopt;
    QStringList header;
    for (const QString& f : table.record(0).fields)
        header << normalTitle(f);
    for (const BankPreset& p : all()) {
        // isOwnList() gets the raw fields because it normalises them itself. Its answer is the
        // same for each preset, so an own list ends with no bank at all.
        const bool fits =
            std::all_of(p.signature.begin(), p.signature.end(),
                        [&](const QStringList& g) { return columnOf(g, header) != ImportMapping::kNoColumn; })
            && !isOwnList(table.record(0).fields);
        if (!fits)
            continue;
        // Encoding and separator are the preset's, not something measured from the table.
        RecognisedBank bank{p.name, p.encoding, p.separator, {}};
        ImportMapping& m = bank.mapping;
        m.headerRow = true;
        // Day and amount are certain to be found, since each preset's signature asks for the same
        // titles. The name is not part of any signature and may come out as kNoColumn.
        m.columnOf(ImportField::Day) = columnOf(p.dayTitles, header);
        m.columnOf(ImportField::Name) = columnOf(p.nameTitles, header);
        m.columnOf(ImportField::Amount) = columnOf(p.amountTitles, header);
        // Set where money in has its own column. Under the general preset the titles «Дата»,
        // «Списание», «Зачисление» give day 0, amount 1 and credit 2.
        m.creditColumn = columnOf(p.creditTitles, header);
        m.statusColumn = columnOf(p.statusTitles, header);
        // Accepted statuses are filled in only if the file has a status column to compare them
        // with.
        if (m.statusColumn != ImportMapping::kNoColumn)
            m.goodStatuses = p.goodStatuses;
        m.kindRule = p.kindRule;
        m.fixedOf(ImportField::Project) = QString();
        return bank;
    }
    return std::nullopt;
}

} // namespace tally::exchange
