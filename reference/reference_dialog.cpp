/*
 * Shows one database table in a grid with a row of buttons below it. The constructor joins editor,
 * table model and grid and then loads the table; after that, button presses arrive at perform and
 * moves between rows at currentRowChanged. Both, like closing, rely on the model's post to write
 * the row being edited, and a false result from it stops what was asked. Text still in an open
 * cell editor has to reach the model first, so buttons and closing end that editor before anything
 * is posted.
 */
#include "reference/reference_dialog.h"

#include "ledger/ledger.h"
#include "platform/text/number_text.h"
#include "platform/widgets/error_display.h"
#include "platform/widgets/message_boxes.h"
#include "reference/table_model.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace tally::reference {

using tally::widgets::DataGrid;
using tally::widgets::Navigator;

namespace {

constexpr int kNavigatorHeight = 25;
constexpr int kNavigatorGap = 5; // between the grid and the navigator

} // namespace

ReferenceDialog::ReferenceDialog(const Layout& layout, tally::ledger::Ledger& ledger, QWidget* parent)
    : QDialog(parent),
      layout_(layout),
      ledger_(ledger),
      editor_(ledger.referenceTable(layout.table))
{
    setWindowTitle(layout.caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The design's size opens and is the least; a larger dialog shows more
    // rows.
    setMinimumSize(layout.client);
    resize(layout.client);
    // Set before the grid exists, so the grid inherits it and the row height taken from its font
    // metrics below suits this size.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    model_ = std::make_unique<TableModel>(*editor_);
    if (!layout.uniqueColumn.isEmpty()) {
        TableModel::StoredWith storedWith;
        // Reads the layout_ member, not the constructor's parameter, because the model keeps the
        // function after that reference may be gone. With no lookup in the layout, an empty
        // function is passed on.
        if (layout.storedWith)
            storedWith = [this](const QString& value) { return layout_.storedWith(ledger_, value); };
        model_->setUniqueColumn(layout.uniqueColumn, layout.uniqueMessage, storedWith);
    }
    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setModel(model_.get());
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->setAccessibleName(layout.caption);
    navigator_ = new Navigator(this);
    navigator_->setObjectName(QStringLiteral("DBNavigator1"));
    navigator_->setFixedHeight(kNavigatorHeight);
    // With no margins, the navigator and gap take 25 + 5 pixels and the grid gets the rest: 300 of
    // a height of 330.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kNavigatorGap);
    column->addWidget(grid_, 1);
    column->addWidget(navigator_);
    navigator_->setHints(layout.hints);

    connect(navigator_, &Navigator::clicked, this, [this](Navigator::Button b) {
        tally::widgets::guarded([&] {
            // The buttons take no focus, so the text in the editor is handed over here.
            grid_->endEditor(b == Navigator::Cancel ? DataGrid::EditorEnd::Discard : DataGrid::EditorEnd::Keep);
            perform(b);
            navigatorClicked(b);
        });
    });
    // setModel gives the grid a new selection model, so connecting must come after it.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& c, const QModelIndex& p) {
                tally::widgets::guarded([&] { currentRowChanged(c, p); });
            });
    tally::widgets::guarded([this] { openTable(); });
}

// Defined here because deleting model_ needs the complete TableModel. Being declared after
// editor_, the model is destroyed before the editor it refers to.
ReferenceDialog::~ReferenceDialog() = default;

void ReferenceDialog::openTable()
{
    model_->reload();
    QList<int> lengths;
    QStringList names;
    const QStringList& columns = editor_->columns();
    // Both lists run parallel to the table's columns. With two titles and three columns, value(2)
    // yields an empty string, so the third column goes by its table name; a column without a known
    // length gets 0.
    for (qsizetype c = 0; c < columns.size(); ++c) {
        lengths << ledger_.textColumnLength(layout_.table, columns[c]).value_or(0);
        names << (layout_.titles.value(c).trimmed().isEmpty() ? columns[c] : layout_.titles.value(c).trimmed());
    }
    model_->setTextLengths(lengths, names);
    if (model_->rowCount() > 0)
        grid_->setCurrentIndex(model_->index(0, 0));
    applyTitlesAndWidths();
}

void ReferenceDialog::applyTitlesAndWidths()
{
    static const int widths[] = {50, 150};
    for (int c = 0; c < 2 && c < model_->columnCount(); ++c) {
        model_->setHeaderData(c, Qt::Horizontal, layout_.titles.value(c), Qt::DisplayRole);
        grid_->setColumnWidth(c, widths[c]);
    }
}

void ReferenceDialog::navigatorClicked(Navigator::Button button)
{
    if (button == Navigator::Refresh)
        applyTitlesAndWidths();
}

int ReferenceDialog::currentRow() const
{
    return grid_->currentIndex().row();
}

void ReferenceDialog::perform(Navigator::Button button)
{
    const int row = currentRow();
    const int col = std::max(0, grid_->currentIndex().column());
    // Clamps the target to the existing rows: Prior on row 0 asks for -1 and stays on 0. In an
    // empty table it does nothing, as there is no valid index to clamp to.
    auto go = [&](int target) {
        if (model_->rowCount() > 0)
            grid_->setCurrentIndex(model_->index(qBound(0, target, model_->rowCount() - 1), col));
    };
    switch (button) {
    case Navigator::First:
        go(0);
        break;
    case Navigator::Prior:
        go(row - 1);
        break;
    case Navigator::Next:
        go(row + 1);
        break;
    case Navigator::Last:
        go(model_->rowCount() - 1);
        break;
    case Navigator::Insert:
        // Posting first may drop an empty inserted row and move the rest up.
        if (model_->post()) {
            // Asks for the current row again, since `row` was read before the post. An empty grid
            // gives -1, which becomes 0.
            const int at = std::max(0, currentRow());
            if (model_->insertAt(at))
                grid_->setCurrentIndex(model_->index(at, 0));
        }
        break;
    case Navigator::Delete:
        // The order matters: a row still in use is refused before any question is put, and only a
        // Yes reaches removeAt. Afterwards the same number selects the row that moved up; with row
        // 4 of 0 to 4 deleted, go settles on 3.
        if (row >= 0 && !refusesDelete(row)
            && tally::widgets::MessageBoxes::show({QStringLiteral("Подтверждение удаления"),
                                                   layout_.deleteQuestion.arg(model_->index(row, 1).data().toString()),
                                                   QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                                   QMessageBox::No})
                   == QMessageBox::Yes
            && model_->removeAt(row))
            go(row);
        break;
    case Navigator::Edit:
        if (row >= 0)
            grid_->edit(grid_->currentIndex());
        break;
    case Navigator::Post:
        model_->post();
        break;
    case Navigator::Cancel:
        model_->cancel();
        break;
    case Navigator::Refresh:
        // A rejected row stops the reload, so the user's input stays in place to be corrected.
        if (model_->post())
            go(model_->reloadFollowing(currentRow()));
        break;
    case Navigator::ButtonCount:
        break;
    }
}

bool ReferenceDialog::refusesDelete(int row)
{
    // A row still being inserted is not stored yet, so no entries are counted for it.
    if (!layout_.entriesOf || (row == model_->editingRow() && model_->inserting()))
        return false;
    const QStringList& columns = editor_->columns();
    const qsizetype idColumn = columns.indexOf(QStringLiteral("ID"));
    if (idColumn < 0)
        return false;
    bool isNumber = false;
    const qint32 id = model_->index(row, int(idColumn)).data().toString().trimmed().toInt(&isNumber);
    // An empty ID, or one outside 32 bits, cannot be looked up; the deletion then goes on to its
    // question.
    if (!isNumber)
        return false;
    const qint64 entries = layout_.entriesOf(ledger_, id);
    if (entries == 0)
        return false;
    // Both values go into one arg call, so a "%2" inside the row's own text is not taken for the
    // count's place.
    tally::widgets::MessageBoxes::error(
        layout_.inUseMessage.arg(model_->index(row, 1).data().toString().trimmed(),
                                 tally::text::countWithNoun(entries, QStringLiteral("операция"),
                                                            QStringLiteral("операции"), QStringLiteral("операций"))));
    return true;
}

void ReferenceDialog::currentRowChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Leaving a changed row writes it; a rejected row keeps the user there.
    if (restoring_ || !previous.isValid() || previous.row() != model_->editingRow() || current.row() == previous.row())
        return;
    if (!model_->post()) {
        // Going back changes the current row again and re-enters this handler; the flag makes that
        // nested call return at once.
        restoring_ = true;
        grid_->setCurrentIndex(previous);
        restoring_ = false;
    }
}

bool ReferenceDialog::postBeforeClosing()
{
    grid_->endEditor(DataGrid::EditorEnd::Keep);
    if (model_->post())
        return true;
    if (model_->editingRow() < 0)
        return false; // read anew after another program's change: the user looks first
    const int col = std::max(0, grid_->currentIndex().column());
    grid_->setCurrentIndex(model_->index(model_->editingRow(), col));
    return false;
}

void ReferenceDialog::done(int result)
{
    // Closing (the close button, Escape) must not lose what was typed.
    bool posted = false;
    // posted stays false if an error cuts the write short, so the dialog remains open then too.
    tally::widgets::guarded([&] { posted = postBeforeClosing(); });
    if (posted)
        QDialog::done(result);
}

} // namespace tally::reference
