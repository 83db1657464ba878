#pragma once

#include "device/protocol/ChipCatalogue.h"
#include "device/link/ControlLines.h"
#include "device/jobs/JobRequests.h"
#include "production/Station.h"

#include <QMap>
#include <QString>
#include <QStringList>

enum Exit { ExitDone = 0, ExitFailed = 1, ExitUsage = 2 };

// The link options before the command, then the command and its arguments.
struct Options {
    QString port;          // the first -p
    QStringList ports;     // every -p, in order
    bool portsMatching = false; // --ports-matching VID:PID: every serial port of that adapter type
    quint16 matchVid = 0;
    quint16 matchPid = 0;
    QStringList boardArgs; // the arguments without the port options, for one board's run
    int baud = 115200;
    bool baudGiven = false; // -b was given
    int retries = ConnectRequest::kDefaultRetries;
    QString chip;
    bool usb = false;
    quint16 vid = usbChipModel()->usbVendorId;
    quint16 pid = usbChipModel()->usbProductId;
    bool verbose = false;
    // One JSON line per board on stdout (BoardResult), as each child of a
    // run on several boards hands its board on.
    bool resultLines = false;
    // --progress json: one JSON object per progress step on stderr.
    bool progressJson = false;
    LineSequence bootSequence;
    LineSequence exitSequence;
    QString command;
    QStringList args;
    // The command's arguments, split once by its row of the command table.
    QStringList positional;
    QMap<QString, QString> set;
};

// The general help; model names and USB defaults come from the catalogue.
QString usageText();
// A help text with the format table filled in: {formats}, {suffixes}.
QString withTables(QString text);
// The USB model's identifiers as 0x4E3B:0x3509 (upper) or as lsusb prints them.
QString defaultUsbIds(bool upper);

// A model typed in any letter case, in the catalogue's own spelling from
// here on; a name the catalogue does not know stays as typed.
QString cataloguedModelName(const QString &typed);

// A failure's hint as its own line, "hint: …" in the messages' language; a
// parent of several boards' runs knows such lines by it.
QString hintLine(const QString &hint);
bool isHintLine(const QString &line);

// Prints "vmisp-cli: message" on stderr, and with JSON errors on also an
// object with code input_error on stdout; returns ExitUsage.
int usageError(const QString &message, const QString &hint = QString());
// An option or command word nobody takes: `refusal`, and when another
// flasher uses the word, a hint with the vmisp-cli way.
int unknownWord(const QString &word, const QString &refusal);
void setJsonErrors(bool on);
// With result lines on, an input error is one board's result line instead.
void setResultLines(bool on);

// A number argument that parseNumber refused: names it, returns ExitUsage.
int numberError(const QString &name, const QString &text);

// VID:PID as 0x-hexadecimal or decimal numbers, or as lsusb prints them.
bool parseUsbIds(const QString &text, quint16 &vid, quint16 &pid);

// ExitDone, an input error's code, or -1 when --help or --version was answered.
int parseOptions(const QStringList &argv, Options &o);

// Splits command arguments into positionals and --flags; flags listed in
// `withValue` take the next argument.
// `unknown` gets the option that was refused for being no option of the command.
bool splitArgs(const QStringList &args, const QStringList &flags, const QStringList &withValue,
               QStringList &positional, QMap<QString, QString> &set, QString &error,
               QString *unknown = nullptr);

