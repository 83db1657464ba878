#pragma once

#include <QCoreApplication>

// The one translation context, "Tr", of the texts outside the window's forms, so a
// text said in several places (a log line, a result, a hint's match) has one
// translation. The texts in the source are the product's own; the
// translations sit in translations/*.ts.
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(Tr)
};
