#include "cli/OtherFlashers.h"

#include "base/Tr.h"

namespace {

// Kept short: the habits people really bring, not every tool's option list.
const OtherFlasherHabit kHabits[] = {
    {"-w", "stm32flash", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL write FILE --verify --run（-v即--verify，-g ADDR即--run）")},
    {"-g", "stm32flash", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL go ADDRESS，或write FILE --run")},
    {"-r", "stm32flash", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL read ADDRESS SIZE --output FILE")},
    {"-o", "stm32flash", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL erase --all")},
    {"-U", "avrdude", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL write FILE --verify（-U flash:w:FILE）")},
    {"-D", "dfu-util", QT_TRANSLATE_NOOP("Tr", "vmisp-cli --usb -c VM32D400 write FILE --verify")},
    {"write_flash", "esptool", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL write FILE@ADDRESS --verify（BIN文件在其地址处）")},
    {"read_flash", "esptool", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL read ADDRESS SIZE --output FILE")},
    {"erase_flash", "esptool", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL erase --all")},
    {"chip_id", "esptool", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL info")},
    {"flash", "probe-rs, pyocd", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL write FILE --verify")},
    {"program", "openocd", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL write FILE --verify --run")},
    {"load", "pyocd", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL write FILE --verify")},
    {"download", "probe-rs", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL write FILE --verify")},
    {"list", "probe-rs, pyocd", QT_TRANSLATE_NOOP("Tr", "vmisp-cli ports")},
    {"reset", "probe-rs, pyocd", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL go 0x08000000（启动Flash中的程序；Bootloader没有复位指令）")},
    {"--go", "stm32flash, STM32CubeProgrammer", QT_TRANSLATE_NOOP("Tr", "write FILE --run，或vmisp-cli -p PORT -c MODEL go ADDRESS")},
    {"--write", "STM32CubeProgrammer", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL write FILE --verify")},
    {"--erase", "STM32CubeProgrammer", QT_TRANSLATE_NOOP("Tr", "vmisp-cli -p PORT -c MODEL erase --all")},
};

} // namespace

const OtherFlasherHabit *otherFlasherHabit(const QString &word)
{
    // Only a word starting with two dashes loses its value: --write=a.bin is looked up as --write,
    // while -w=a.bin stays whole and finds nothing.
    const QString bare = word.startsWith(QLatin1String("--")) ? word.section(QLatin1Char('='), 0, 0) : word;
    for (const OtherFlasherHabit &habit : kHabits) {
        // The comparison is exact and minds case, so -U is found and -u is not. The pointer goes
        // into the static table: it stays valid for the whole run and must not be freed.
        if (bare == QLatin1String(habit.word))
            return &habit;
    }
    return nullptr;
}

QString otherFlasherPointer(const OtherFlasherHabit &habit)
{
    // The table's texts are only marked for translation, so the lookup happens here, in the
    // language then in use. Passing all three to one arg() call fills them in a single pass, so a
    // "%1" inside one of them would not be replaced again.
    return Tr::tr("%1是%2的写法；在vmisp-cli中：%3")
        .arg(QLatin1String(habit.word), QLatin1String(habit.tool), Tr::tr(habit.ours));
}
