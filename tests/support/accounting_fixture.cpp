#include "support/accounting_fixture.h"

namespace tally::test {

AccountingTest::AccountingTest()
{
    // Every month; a limit a test sets applies to today's year, 2026.
    ledger.setShownMonths(ledger::ShownMonths::asOfToday(false));
    // Ids from the database's own generator, so projects created later
    // get theirs after these.
    file.execute(QStringLiteral("insert into PROJECTS (NAME) values ('Семья')"));
    file.execute(QStringLiteral("insert into PROJECTS (NAME) values ('Дача')"));
}

std::unique_ptr<tally::accounting::AccountingWindow> AccountingTest::openWindow()
{
    auto form = std::make_unique<tally::accounting::AccountingWindow>(ledger);
    form->show();
    form->fillChoices();
    return form;
}

QStringList AccountingTest::stored(int kind, int month, int project, int year) const
{
    return file.rows(QStringLiteral("select NUM, CAPTION, SUMMA from OPERATION where KIND=%1 and ID_MON=%2 "
                                    "and ID_PRO=%3 and ID_Y=%4 order by ID")
                         .arg(kind)
                         .arg(month)
                         .arg(project)
                         .arg(year));
}

int AccountingTest::count(const QString& sql) const
{
    return file.scalar(sql).toInt();
}

} // namespace tally::test
