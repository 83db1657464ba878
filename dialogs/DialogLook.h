#pragma once

class QDialog;
class QWidget;

// The shared look of the small dialogs: frameless, translucent, self-deleting,
// with a drop shadow on the panel.
void applyDialogLook(QDialog *dialog, QWidget *panel);
