#pragma once

#include <QString>
#include <QStringList>

// Page numbers as tests compare them: "a-b" for a run of consecutive pages,
// comma separated ("0,2-4").
template <class List>
QString pageRanges(const List &pages)
{
    QStringList out;
    const int n = int(pages.size());
    for (int i = 0; i < n;) {
        int j = i;
        while (j + 1 < n && pages[j + 1] == pages[j] + 1)
            ++j;
        out << (i == j ? QString::number(pages[i]) : QStringLiteral("%1-%2").arg(pages[i]).arg(pages[j]));
        i = j + 1;
    }
    return out.join(',');
}
