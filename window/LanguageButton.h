#pragma once

#include <QPushButton>

class LogPane;

// The title bar's 中/EN button. The language is chosen once for the whole
// run: the choice is kept and takes effect at the next start, so no window
// shows two languages at once.
class LanguageButton : public QPushButton {
    Q_OBJECT
public:
    LanguageButton(LogPane &log, QWidget *parent);
};
