/*
 * Turns a chosen board wiring into the DTR/RTS steps that enter and leave the bootloader. The
 * choice is a key into one fixed table; the preset's texts, or the user's own for the custom key,
 * go through the same parser. An unknown key or a malformed custom text gives false with an error
 * text.
 */
#include "frontend/BootEntry.h"
#include "base/Tr.h"

const QVector<BootEntryPreset> &bootEntryPresets()
{
    // Reset held 100 ms with the boot pin chosen, then 50 ms for the ROM to
    // start listening; the exit resets with the boot pin released.
    static const QVector<BootEntryPreset> presets{
        {kBootEntryNone, QT_TRANSLATE_NOOP("Tr", "无（手动）"), "", ""},
        {"dtr-reset-rts-boot", QT_TRANSLATE_NOOP("Tr", "DTR→复位，RTS→BOOT0"), "rts=1,dtr=1,wait=100,dtr=0,wait=50",
         "rts=0,dtr=1,wait=100,dtr=0"},
        {"dtr-reset-rts-boot-inverted", QT_TRANSLATE_NOOP("Tr", "DTR→复位，RTS→BOOT0（反相）"), "rts=0,dtr=0,wait=100,dtr=1,wait=50",
         "rts=1,dtr=0,wait=100,dtr=1"},
        {"rts-reset-dtr-boot", QT_TRANSLATE_NOOP("Tr", "RTS→复位，DTR→BOOT0"), "dtr=1,rts=1,wait=100,rts=0,wait=50",
         "dtr=0,rts=1,wait=100,rts=0"},
        {"rts-reset-dtr-boot-inverted", QT_TRANSLATE_NOOP("Tr", "RTS→复位，DTR→BOOT0（反相）"), "dtr=0,rts=0,wait=100,rts=1,wait=50",
         "dtr=1,rts=0,wait=100,rts=1"},
        {kBootEntryCustom, QT_TRANSLATE_NOOP("Tr", "自定义"), "", ""},
    };
    return presets;
}

// The pointer leads into the static table, so it stays valid between calls and is not the caller's
// to delete. Keys match exactly, case included; an unknown one gives null.
const BootEntryPreset *findBootEntry(const QString &key)
{
    for (const BootEntryPreset &preset : bootEntryPresets()) {
        if (key == QLatin1String(preset.key))
            return &preset;
    }
    return nullptr;
}

namespace {

// An empty custom text is no sequence; anything else must parse whole.
bool customSequence(const QString &text, const QString &name, LineSequence &sequence, QString &error)
{
    // Cleared first, so a blank text succeeds with no steps instead of keeping the caller's old
    // ones.
    sequence.clear();
    if (text.trimmed().isEmpty())
        return true;
    QString reason;
    if (parseLineSequence(text, sequence, reason))
        return true;
    error = Tr::tr("%1格式错误（dtr=0或1、rts=0或1、wait=毫秒，用逗号分隔）：%2").arg(name, reason);
    return false;
}

} // namespace

bool bootEntrySequences(const QString &key, const QString &customBoot, const QString &customExit,
                        LineSequence &boot, LineSequence &exit, QString &error)
{
    const BootEntryPreset *preset = findBootEntry(key);
    if (!preset) {
        error = Tr::tr("未知的启动方式：%1").arg(key);
        return false;
    }
    // A bad entry text ends the && early: the error then names the entry sequence, and `exit` is
    // left as the caller passed it.
    if (key == QLatin1String(kBootEntryCustom))
        return customSequence(customBoot, Tr::tr("进入序列"), boot, error)
               && customSequence(customExit, Tr::tr("退出序列"), exit, error);
    QString reason; // the presets are ours: they parse
    boot.clear();
    exit.clear();
    // An empty preset text skips the parser, so "none" succeeds with both sequences empty.
    return (!*preset->bootSequence || parseLineSequence(QLatin1String(preset->bootSequence), boot, reason))
           && (!*preset->exitSequence || parseLineSequence(QLatin1String(preset->exitSequence), exit, reason));
}
