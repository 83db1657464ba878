// vmisp-cli's commands as one table: name, help, what each needs and the
// function that runs it.
#include "cli/CommandTable.h"

#include "cli/Commands.h"

#include <QCoreApplication>

namespace {

// Several boards at once: ob only to set, never to show.
bool always(const Options &) { return true; }
bool never(const Options &) { return false; }
bool settingOptions(const Options &o) { return o.positional.value(0) == QLatin1String("set"); }

const CliCommand kCommands[] = {
    {"ports", QT_TRANSLATE_NOOP("Tr", "usage: vmisp-cli ports [--json]\n"
     "Lists the serial ports, running virtual chips (vm32sim) included: the device path, the\n"
     "USB VID:PID and serial number of the adapter where the system knows them (- otherwise)\n"
     "and a description, tab-separated. --json prints the same as a JSON array.\n"
     "example: vmisp-cli ports --json\n"),
     [](const Options &o, const ChipModel *) { return commandPorts(o); }, false, never,
     {"--json"}, {}, QT_TRANSLATE_NOOP("Tr", "ports takes only --json")},
    {"info", QT_TRANSLATE_NOOP("Tr", "usage: vmisp-cli -p PORT -c MODEL info [--json]\n"
     "Connects and prints the chip model, chip id, bootloader version, flash size and core.\n"
     "example: vmisp-cli -p /dev/ttyUSB0 -c VM32C100 info\n"),
     [](const Options &o, const ChipModel *) { return commandInfo(o); }, true, always,
     {"--json"}, {}},
    {"write", QT_TRANSLATE_NOOP("Tr", "usage: vmisp-cli -p PORT -c MODEL write FILE [--address A] [--format F] [--verify]\n"
     "                                       [--no-erase] [--run] [--skip-unchanged] [--json]\n"
     "                                       [--report FILE] [--station [--station-timeout S]]\n"
     "Downloads FILE, by its suffix in any case: .hex Intel HEX and .srec, .s19, .s28, .s37,\n"
     ".mot Motorola S-records, placed at the addresses of their records; .elf or .axf an ARM\n"
     "executable, each loadable segment at its load address; .bin raw bytes at --address\n"
     "(the others take no --address). Another name, or - for standard input, needs\n"
     "--format {formats}. Before connecting, the file is checked (a HEX or S-record\n"
     "file must end with its end record, and a file must hold data), and its range against\n"
     "the largest flash of MODEL. --verify reads it back, --no-erase skips the flash erase, --run starts\n"
     "the program afterwards.\n"
     "--skip-unchanged first reads the flash pages the image touches: a page that already\n"
     "holds what the download would leave in it is neither erased nor written. When the\n"
     "first pages all differ it stops reading and writes the rest; a chip that refuses the\n"
     "read (read protection) gets a plain download. A chip that holds the whole image is\n"
     "\"already programmed\": nothing is erased or written.\n"
     "--json prints the result as JSON: ok, result or error, code and hint, bytes, seconds,\n"
     "pagesCompared, pagesSkipped, pagesWritten and alreadyProgrammed.\n"
     "--report FILE appends one JSON line per board: time, port, chip, file and its SHA-256,\n"
     "verified, result (ok, already programmed or failed) or code and error, the page\n"
     "counts, seconds, the tool's version, the model and the options used, and --lot TEXT\n"
     "and --operator TEXT when given.\n"
     "--station serves the port board after board: waits for a chip, flashes it, prints its\n"
     "line, waits until the board is gone, and again, until Ctrl-C prints the totals. With\n"
     "--skip-unchanged a board that already holds the image (one reset in the fixture) is\n"
     "\"already programmed\" and not counted as passed. --station-timeout S: a port where no\n"
     "chip answers for S seconds (a board the boot entry does not bring up) gets a failed\n"
     "line, once until a chip answers or the port goes.\n"
     "--serial ADDR writes each board's own number at ADDR with the image (--serial-format\n"
     "u32le|u32be|ascii:N) from the counter --serial-file FILE (create it with --serial-start N);\n"
     "a passed board uses its number up, a failed one gives it back.\n"
     "-p more than once, or --ports-matching VID:PID, flashes every board at once.\n"
     "example: vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.hex --verify --run\n"
     "         vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.bin --address 0x08000000\n"
     "         vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write build/app.elf --verify\n"
     "         vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.hex --verify --skip-unchanged\n"
     "         vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.hex --verify --station --report boards.jsonl\n"),
     [](const Options &o, const ChipModel *m) { return commandWrite(o, *m); }, true, always,
     {"--verify", "--no-erase", "--run", "--skip-unchanged", "--json", "--station"},
     {"--address", "--format", "--report", "--lot", "--operator", "--station-timeout", "--serial", "--serial-format",
      "--serial-file", "--serial-start"}},
    {"verify", QT_TRANSLATE_NOOP("Tr", "usage: vmisp-cli -p PORT -c MODEL verify FILE [--address A] [--format F] [--json]\n"
     "                                        [--report FILE]\n"
     "Compares the chip with FILE over the ranges a write with --verify reads back, and writes\n"
     "nothing. FILE, --address and --format as for write. A difference prints the first\n"
     "differing address and the count of differing bytes, and exits 1 (code verify_failed).\n"
     "example: vmisp-cli -p /dev/ttyUSB0 -c VM32C100 verify app.hex\n"),
     [](const Options &o, const ChipModel *m) { return commandVerify(o, *m); }, true, always,
     {"--json"}, {"--address", "--format", "--report", "--lot", "--operator"}},
    {"read", QT_TRANSLATE_NOOP("Tr", "usage: vmisp-cli -p PORT -c MODEL read ADDRESS SIZE [--output FILE] [--width 8|16|32]\n"
     "                                      [--endian little|big] [--json]\n"
     "Reads SIZE bytes from ADDRESS. Without --output prints the memory table (address, then\n"
     "values of the width, default 32, in the byte order, default little). FILE ending .bin\n"
     "gets the raw bytes, .hex an Intel HEX file, .srec (or .s37, .mot) S-records with 32-bit\n"
     "addresses, and - writes the raw bytes to stdout.\n"
     "--json prints the result as JSON: ok, address, bytes, seconds, the data in hexadecimal\n"
     "(without --output), or error, code and hint.\n"
     "example: vmisp-cli -p /dev/ttyUSB0 -c VM32C100 read 0x08000000 0x400 --output dump.bin\n"),
     [](const Options &o, const ChipModel *) { return commandRead(o); }, true, never,
     {"--json"}, {"--output", "--width", "--endian"}},
    {"erase", QT_TRANSLATE_NOOP("Tr", "usage: vmisp-cli -p PORT -c MODEL erase --all\n"
     "       vmisp-cli -p PORT -c MODEL erase ADDRESS SIZE\n"
     "Erases flash pages (1024 bytes each): every page with --all, else the pages from ADDRESS\n"
     "for SIZE bytes; both must be multiples of 0x400 and lie in the flash. Only a range of\n"
     "the whole flash goes out as a mass erase.\n"
     "example: vmisp-cli -p /dev/ttyUSB0 -c VM32C100 erase 0x08004000 0x800\n"),
     [](const Options &o, const ChipModel *m) { return commandErase(o, *m); }, true, always,
     {"--all", "--json"}, {}},
    {"ob", QT_TRANSLATE_NOOP("Tr", "usage: vmisp-cli -p PORT -c MODEL ob show [--json]\n"
     "       vmisp-cli -p PORT -c MODEL ob set NAME=VALUE ...\n"
     "show prints one NAME=VALUE line per row of the option-byte editor. set loads the option\n"
     "bytes, changes the named rows and saves them; the chip resets after the write.\n"
     "Values: 0 or 1 for flags and WRPn, the level for BOR_LEV, 0xAA or 0xBB for RDP, and for\n"
     "SDK_START and SDK_END what you would type into the editor (hexadecimal on VM32C100,\n"
     "VM32C300 and VM32E500; decimal, or hexadecimal after 0x, on VM32C200 and VM32D400);\n"
     "a value past their five bits is refused.\n"
     "example: vmisp-cli -p /dev/ttyUSB0 -c VM32C100 ob set BOR_EN=1 BOR_LEV=3\n"),
     [](const Options &o, const ChipModel *m) { return commandOb(o, *m); }, true, settingOptions,
     {"--json"}, {}},
    {"go", QT_TRANSLATE_NOOP("Tr", "usage: vmisp-cli -p PORT -c MODEL go ADDRESS\n"
     "Starts the program at ADDRESS; the chip leaves its bootloader. --exit-seq runs afterwards.\n"
     "example: vmisp-cli -p /dev/ttyUSB0 -c VM32C100 go 0x08000000\n"),
     [](const Options &o, const ChipModel *) { return commandGo(o); }, true, never,
     {"--json"}, {}},
};

} // namespace

const CliCommand *findCommand(const QString &name)
{
    for (const CliCommand &command : kCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}
