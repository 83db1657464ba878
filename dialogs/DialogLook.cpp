#include "dialogs/DialogLook.h"
#include "chrome/WindowLook.h"

#include <QBoxLayout>
#include <QDialog>

void applyDialogLook(QDialog *dialog, QWidget *panel)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The panel's room: the dialog's own margins as its form sets them.
    auto *room = qobject_cast<QBoxLayout *>(dialog->layout());
    const int margin = room ? room->contentsMargins().left() : 0;
    if (room)
        dressFrameless(dialog, panel, room, margin, 8);
}
