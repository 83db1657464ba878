#pragma once

#include <QString>

class QComboBox;
class QFontMetrics;

// A port entry ("name description") as it fits `width` pixels: the name is
// never cut, only the description, in its middle. Two ports whose names
// differ in their last digits stay told apart however narrow the list.
QString fittedPortEntry(const QString &entry, const QFontMetrics &metrics, int width);

// The port box's list opens as wide as its longest entry (up to the
// screen's width), and draws narrower entries as fittedPortEntry says.
void showWholePortEntries(QComboBox *box);
// After the entries changed: the list's width follows the longest.
void fitPortListWidth(QComboBox *box);
