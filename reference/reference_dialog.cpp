#include "reference/reference_dialog.h"

#include "ledger/ledger.h"
#include "platform/widgets/error_display.h"
#include "platform/widgets/message_boxes.h"
#include "reference/table_model.h"

#include <QHeaderView>
#include <QVBoxLayout>

using tally::widgets::DataGrid;
using tally::widgets::Navigator;

namespace {

constexpr int kNavigatorHeight = 25;
constexpr int kNavigatorGap = 5; // between the grid and the navigator

} // namespace

ReferenceDialog::ReferenceDialog(const Layout& layout, tally::ledger::Ledger& ledger, QWidget* parent)
    : QDialog(parent), layout_(layout), editor_(ledger.referenceTable(layout.table))
{
    setWindowTitle(layout.caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The design's size opens and is the least; a larger dialog shows more
    // rows.
    setMinimumSize(layout.client);
    resize(layout.client);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    model_ = std::make_unique<TableModel>(*editor_);
    if (!layout.uniqueColumn.isEmpty())
        model_->setUniqueColumn(layout.uniqueColumn, layout.uniqueMessage);
    DBGrid1 = new DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(model_.get());
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->setAccessibleName(layout.caption);
    DBNavigator1 = new Navigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setFixedHeight(kNavigatorHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kNavigatorGap);
    column->addWidget(DBGrid1, 1);
    column->addWidget(DBNavigator1);
    DBNavigator1->setHints(layout.hints);

    connect(DBNavigator1, &Navigator::clicked, this, [this](Navigator::Button b) {
        tally::widgets::guarded([&] {
            // The buttons take no focus, so the text in the editor is handed over here.
            DBGrid1->endEditor(b == Navigator::Cancel ? DataGrid::EditorEnd::Discard : DataGrid::EditorEnd::Keep);
            perform(b);
            DBNavigator1Click(b);
        });
    });
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& c, const QModelIndex& p) { tally::widgets::guarded([&] { currentRowChanged(c, p); }); });
    tally::widgets::guarded([this] { FormCreate(); });
}

ReferenceDialog::~ReferenceDialog() = default;

void ReferenceDialog::FormCreate()
{
    model_->reload();
    if (model_->rowCount() > 0)
        DBGrid1->setCurrentIndex(model_->index(0, 0));
    applyTitlesAndWidths();
}

void ReferenceDialog::applyTitlesAndWidths()
{
    static const int widths[] = {50, 150};
    for (int c = 0; c < 2 && c < model_->columnCount(); ++c) {
        model_->setHeaderData(c, Qt::Horizontal, layout_.titles.value(c), Qt::DisplayRole);
        DBGrid1->setColumnWidth(c, widths[c]);
    }
}

void ReferenceDialog::DBNavigator1Click(Navigator::Button button)
{
    if (button == Navigator::Refresh)
        applyTitlesAndWidths();
}

int ReferenceDialog::currentRow() const
{
    return DBGrid1->currentIndex().row();
}

void ReferenceDialog::perform(Navigator::Button button)
{
    const int row = currentRow();
    const int col = std::max(0, DBGrid1->currentIndex().column());
    auto go = [&](int target) {
        if (model_->rowCount() > 0)
            DBGrid1->setCurrentIndex(model_->index(qBound(0, target, model_->rowCount() - 1), col));
    };
    switch (button) {
    case Navigator::First: go(0); break;
    case Navigator::Prior: go(row - 1); break;
    case Navigator::Next: go(row + 1); break;
    case Navigator::Last: go(model_->rowCount() - 1); break;
    case Navigator::Insert:
        // Posting first may drop an empty inserted row and move the rest up.
        if (model_->post()) {
            const int at = std::max(0, currentRow());
            if (model_->insertAt(at))
                DBGrid1->setCurrentIndex(model_->index(at, 0));
        }
        break;
    case Navigator::Delete:
        if (row >= 0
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
            DBGrid1->edit(DBGrid1->currentIndex());
        break;
    case Navigator::Post: model_->post(); break;
    case Navigator::Cancel: model_->cancel(); break;
    case Navigator::Refresh:
        if (model_->post())
            go(model_->reloadFollowing(currentRow()));
        break;
    case Navigator::ButtonCount: break;
    }
}

void ReferenceDialog::currentRowChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Leaving a changed row writes it; a rejected row keeps the user there.
    if (restoring_ || !previous.isValid() || previous.row() != model_->editingRow() || current.row() == previous.row())
        return;
    if (!model_->post()) {
        restoring_ = true;
        DBGrid1->setCurrentIndex(previous);
        restoring_ = false;
    }
}

bool ReferenceDialog::postBeforeClosing()
{
    DBGrid1->endEditor(DataGrid::EditorEnd::Keep);
    if (model_->post())
        return true;
    const int col = std::max(0, DBGrid1->currentIndex().column());
    DBGrid1->setCurrentIndex(model_->index(model_->editingRow(), col));
    return false;
}

void ReferenceDialog::done(int result)
{
    // Closing (the close button, Escape) must not lose what was typed.
    bool posted = false;
    tally::widgets::guarded([&] { posted = postBeforeClosing(); });
    if (posted)
        QDialog::done(result);
}
