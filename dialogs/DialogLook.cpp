/*
 * Makes a dialog's window frameless and see-through, so the shadow shows around its panel.
 */
#include "dialogs/DialogLook.h"

#include <QDialog>
#include <QGraphicsDropShadowEffect>

void applyDialogLook(QDialog *dialog, QWidget *panel)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    // Closing deletes the dialog, so callers must create it with new.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(8);
    shadow->setColor(QColor("black"));
    shadow->setOffset(0, 0);
    panel->setGraphicsEffect(shadow);
}
