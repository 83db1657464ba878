#pragma once

#include <QObject>

// A combo box takes no value from the mouse wheel: a pointer that rests on
// one while the user scrolls must not change an option byte or the model.
// The wheel scrolls the table or page the box sits in instead.
class WheelGuard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Guards every combo box below `root`, and those added to it later.
    void guard(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
