/*
 * Answers from Firebird's system tables whether some active index of OPERATION leads straight to
 * one sheet's entries. It gathers each index's columns by position, walks them from the first, and
 * accepts the index if project, month and year all lie in the unbroken leading run of sheet
 * columns.
 */
#include "ledger/operation_index.h"

#include <QHash>
#include <QMap>
#include <QSet>

namespace tally::ledger {

bool operationIndexFindsSheets(db::Query& read)
{
    struct Segment {
        QString index;
        QString field;
        qint32 position = 0;
        static constexpr auto columns()
        {
            return std::tuple{db::column(&Segment::index, "INDEX_NAME"), db::column(&Segment::field, "FIELD_NAME"),
                              db::column(&Segment::position, "SEGMENT_AT")};
        }
    };
    read.setSql(QStringLiteral("select i.RDB$INDEX_NAME as INDEX_NAME, s.RDB$FIELD_NAME as FIELD_NAME, "
                               "s.RDB$FIELD_POSITION as SEGMENT_AT from RDB$INDICES i "
                               "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                               "where i.RDB$RELATION_NAME = 'OPERATION' and coalesce(i.RDB$INDEX_INACTIVE, 0) = 0 "
                               "and i.RDB$EXPRESSION_BLR is null"));
    // The inner map sorts by segment position, so the columns are walked in index order though the
    // query has no order by. Names are trimmed because system tables may pad them.
    QHash<QString, QMap<qint32, QString>> indexes;
    for (const Segment& s : db::Rows<Segment>(read))
        indexes[s.index.trimmed()].insert(s.position, s.field.trimmed());
    static const QSet<QString> sheetColumns{QStringLiteral("ID_PRO"), QStringLiteral("KIND"), QStringLiteral("ID_MON"),
                                            QStringLiteral("ID_Y")};
    for (const QMap<qint32, QString>& fields : std::as_const(indexes)) {
        QSet<QString> leading;
        // An index on ID_PRO, KIND, ID_MON, ID_Y passes; one on ID_PRO, ID_MON, SUMMA, ID_Y stops
        // at SUMMA before the year and fails.
        for (const QString& field : fields) {
            if (!sheetColumns.contains(field))
                break;
            leading.insert(field);
        }
        if (leading.contains(QStringLiteral("ID_PRO")) && leading.contains(QStringLiteral("ID_MON"))
            && leading.contains(QStringLiteral("ID_Y")))
            return true;
    }
    return false;
}

} // namespace tally::ledger
