#pragma once

class QDialog;
class QWidget;

// The shared look of the small dialogs: frameless and self-deleting, with a
// drop shadow on the panel where the window system composites.
void applyDialogLook(QDialog *dialog, QWidget *panel);
