#pragma once

#include "device/link/ControlLines.h"

#include <QString>
#include <QVector>

// How the adapter's DTR and RTS lines put the board into its bootloader
// (before the handshake) and back into its program (after a download that
// runs it). "Asserted" (1) is the line's active state, which an adapter
// drives as a low pin.
struct BootEntryPreset {
    const char *key;   // kept in the state file
    const char *label; // shown in the window
    const char *bootSequence; // the command line's --boot-seq syntax
    const char *exitSequence; // and --exit-seq
};

// None first, the common wirings, then the user's own sequences (empty sequences).
const QVector<BootEntryPreset> &bootEntryPresets();
const BootEntryPreset *findBootEntry(const QString &key);
inline constexpr char kBootEntryNone[] = "none";
inline constexpr char kBootEntryCustom[] = "custom";

// The two sequences of a choice; a custom choice takes the texts given.
// False with the window's text of what is wrong.
bool bootEntrySequences(const QString &key, const QString &customBoot, const QString &customExit,
                        LineSequence &boot, LineSequence &exit, QString &error);
