/*
 * Keeps port entries readable in a combo box's drop-down list. fitPortListWidth widens the list to
 * its longest entry, as far as the screen allows. Where an entry still does not fit, the delegate
 * installed by showWholePortEntries draws it through fittedPortEntry, which keeps the name before
 * the first blank whole and shortens the description.
 */
#include "window/PortEntryView.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QScreen>
#include <QStyledItemDelegate>

namespace {

// Room for the item's padding and the list's scroll bar.
const int kListMargin = 40;

class PortEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The text's room: the item less the style's padding on both sides.
        const int room = option->rect.width() - 2 * (option->fontMetrics.horizontalAdvance(QLatin1Char(' ')) + 4);
        // Changes only the text drawn, not the model's. Eliding is then switched off, or the style
        // could cut the fitted text again.
        option->text = fittedPortEntry(option->text, option->fontMetrics, room);
        option->textElideMode = Qt::ElideNone;
    }
};

} // namespace

QString fittedPortEntry(const QString &entry, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(entry) <= width)
        return entry;
    const int blank = entry.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return entry; // a name alone is never cut
    const QString name = entry.left(blank + 1);
    const int left = width - metrics.horizontalAdvance(name);
    const QString description = metrics.elidedText(entry.mid(blank + 1), Qt::ElideMiddle, qMax(0, left));
    return name + description;
}

void showWholePortEntries(QComboBox *box)
{
    // setItemDelegate does not take ownership, so the view becomes the parent.
    box->view()->setItemDelegate(new PortEntryDelegate(box->view()));
    box->view()->setTextElideMode(Qt::ElideNone);
}

void fitPortListWidth(QComboBox *box)
{
    const QFontMetrics metrics(box->view()->font());
    int widest = 0;
    for (int i = 0; i < box->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(box->itemText(i)));
    const QScreen *screen = box->screen();
    const int most = screen ? screen->availableGeometry().width() : widest + kListMargin;
    // A widest entry of 300 pixels asks for 340, but gets 320 on a screen that wide.
    box->view()->setMinimumWidth(qMin(widest + kListMargin, most));
}
