#pragma once

#include <QString>

// Options and commands of other flashers that people type out of habit, each
// with what it is in vmisp-cli. Only the word is looked up: the rest of the
// command line is never read as another tool's.
struct OtherFlasherHabit {
    const char *word;  // "-w", "write_flash", …
    const char *tool;  // who uses it
    const char *ours;  // the vmisp-cli way, translated through Tr
};

// The habit `word` is, or nullptr. An option's "=value" part is ignored.
const OtherFlasherHabit *otherFlasherHabit(const QString &word);
// The one-line pointer for a habit: "-w is stm32flash's; in vmisp-cli: …".
QString otherFlasherPointer(const OtherFlasherHabit &habit);
