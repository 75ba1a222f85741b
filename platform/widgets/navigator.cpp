/*
 * Builds the button row in one loop and turns a click on any button into clicked() with its Button
 * value. The loop index is at once the enum value, the slot in buttons_ and the position in glyphs
 * and names, so these must keep the same order.
 */
#include "platform/widgets/navigator.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace tally::widgets {

Navigator::Navigator(QWidget* parent) : QWidget(parent)
{
    static const char16_t* const glyphs[ButtonCount] = {u"|◀", u"◀", u"▶", u"▶|", u"+", u"−", u"▲", u"✓", u"✕", u"↻"};
    static const char* const names[ButtonCount] = {"nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
                                                   "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setText(QString::fromUtf16(glyphs[i]));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        row->addWidget(b);
        buttons_[i] = b;
        // i is captured by value, because the slot runs after the loop has ended.
        connect(b, &QToolButton::clicked, this, [this, i] { emit clicked(Button(i)); });
    }
}

void Navigator::setHints(const QStringList& hints)
{
    // value() gives an empty string past the end of a short list, which clears the remaining
    // tooltips.
    for (int i = 0; i < ButtonCount; ++i)
        buttons_[i]->setToolTip(hints.value(i));
}

} // namespace tally::widgets
