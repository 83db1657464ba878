/*
 * Turns the command line into an Options value and words the refusals for what does not fit.
 * parseOptions consumes the link options, finds the command and leaves the command's own arguments
 * in order; splitArgs sorts such a list into positional words and options by the names it is
 * handed. parseOptions refuses through usageError, which writes to standard error and, as the two
 * file-level switches say, also to standard output as JSON.
 */
#include "cli/CliArgs.h"
#include "base/Processes.h"
#include "base/Tr.h"

#include "base/Language.h"
#include "cli/CommandTable.h"
#include "cli/OtherFlashers.h"
#include "device/protocol/ChipCatalogue.h"
#include "device/link/UsbDevices.h"
#include "frontend/NumberParsing.h"
#include "image/ImageFormat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>

namespace {
bool jsonErrors = false;
bool resultLines = false;
} // namespace

void setJsonErrors(bool on)
{
    jsonErrors = on;
}

void setResultLines(bool on)
{
    resultLines = on;
}

namespace {
// Only marked for translation here; usageText looks the translation up and fills in the braces. A
// translation has to keep the placeholders exactly as spelled, or they are printed unreplaced.
const char *const kUsageTemplate = QT_TRANSLATE_NOOP(
    "Tr",
    "用法：vmisp-cli [连接选项] <命令> [参数]\n"
    "连接选项也可以写在命令之后；也可写成--name=value\n"
    "  -p, --port NAME       串口：`vmisp-cli ports`列出的路径，或ttyUSB0这样的名称，\n"
    "                        或网络串口：rfc2217://主机:端口、socket://主机:端口；\n"
    "                        或{usbModel}的USB Bootloader：`vmisp-cli ports`列出的usb:1-4，\n"
    "                        或usb:序列号；\n"
    "                        给出多次：同时处理每块板卡（info、write、verify、erase、ob set）\n"
    "      --ports-matching VID:PID\n"
    "                        该型号适配器的所有串口（VID:PID与`vmisp-cli ports`列出的一致），\n"
    "                        相当于多个-p\n"
    "  -b, --baud RATE       默认115200\n"
    "  -c, --chip MODEL      {models}（不分大小写）；\n"
    "                        与芯片通信的命令都需要它\n"
    "      --usb [VID:PID]   使用USB连接（仅{usbModel}）；默认{usbIds}；\n"
    "                        也接受lsusb的写法{lsusbIds}\n"
    "      --boot-seq SEQ    打开端口后、握手前驱动DTR/RTS\n"
    "      --exit-seq SEQ    芯片开始运行程序后（go、write --run）驱动DTR/RTS\n"
    "                        SEQ：步骤dtr=0|1、rts=0|1、wait=毫秒，用逗号分隔；\n"
    "                        1表示有效电平；例如rts=1,dtr=1,wait=100,dtr=0,wait=50\n"
    "      --retries N       块读取、块写入、擦除或识别步骤的应答丢失时，待芯片重新等待命令后\n"
    "                        再重试N次（默认3）\n"
    "  -v, --verbose         同时打印每一次数据帧收发，以及每项设置的来源\n"
    "      --progress json   每个进度步骤在标准错误上输出一行JSON：job、done、total、\n"
    "                        bytesPerSecond\n"
    "      --result-lines    每块板卡在标准输出上输出一行紧凑的JSON（与单块板卡的--json相同，\n"
    "                        并带端口），--station也一样；多块板卡时由父进程从各板卡读取\n"
    "  -h, --help            本帮助；命令的帮助见`vmisp-cli COMMAND --help`\n"
    "      --version         工具版本\n"
    "      --lang zh|en      提示信息的语言（默认随系统区域设置；C为中文）\n"
    "未给出-p、-c、-b时，取环境变量VMISP_PORT、VMISP_CHIP、VMISP_BAUD，再取当前文件夹\n"
    "或上层文件夹中的vmisp.ini（还可设置启动方式、固件文件、verify、skip-unchanged）；\n"
    "从不猜测端口\n"
    "命令\n"
    "  ports [--json]        每个端口一行：路径、USB VID:PID、序列号、描述\n"
    "  info [--json]         连接芯片；打印型号、芯片ID、Bootloader版本、Flash大小、内核\n"
    "  write FILE... [--address A] [--format {formats}] [--verify] ["
    "--no-erase] [--run]\n"
    "             [--skip-unchanged] [--json] [--report FILE] [--station]\n"
    "                        下载{suffixes}；\n"
    "                        .bin文件必须给出--address；FILE为-表示标准输入；\n"
    "                        多个FILE合为一个映像（BIN文件写成FILE@ADDRESS）；\n"
    "                        --skip-unchanged不改动已与固件一致的页；\n"
    "                        --no-verify、--no-skip-unchanged为这一次关掉vmisp.ini的设置；\n"
    "                        --report为每块板卡向FILE追加一行JSON，可带--lot TEXT\n"
    "                        和--operator TEXT；\n"
    "                        --station逐块板卡编程，直到Ctrl-C；\n"
    "                        --station-timeout S：S秒无应答的端口记一行失败\n"
    "  verify FILE [--address A] [--format {formats}] [--json]\n"
    "                        比较芯片与FILE；不写入任何数据\n"
    "  read ADDRESS SIZE [--output FILE] [--width 8|16|32] [--end"
    "ian little|big] [--json]\n"
    "                        不带--output：在标准输出上打印存储表；\n"
    "                        FILE以.bin结尾：原始字节；.hex：Intel HEX；.sre"
    "c（.s37、.mot）：\n"
    "                        S-record；-：原始字节输出到标准输出\n"
    "  erase --all | erase ADDRESS SIZE\n"
    "                        擦除整个Flash，或一个范围内的整页\n"
    "  ob show [--json]      可选字节，每项一行NAME=VALUE\n"
    "  ob set NAME=VALUE ... 加载、修改这些项并保存（芯片随后复位）\n"
    "  go ADDRESS            从ADDRESS开始运行程序\n"
    "  monitor [--monitor-baud B] [--hex] [--log FILE]\n"
    "                        串口终端：显示程序的输出，并把输入发给它（见monitor --help）\n"
    "  db init | db lots | db lot create NAME --firmware FILE … | db lot close NAME  --db URL\n"
    "                        产线的数据库（SQLite或PostgreSQL）：表结构和批次（见db --help）\n"
    "数字：0x（或0X）加1到8位十六进制数，或不超过4294967295且无前导零的十进制数；\n"
    "其他写法一律拒绝。步骤信息输出到标准错误；工具知道如何处理的失败，最后会有一行\n"
    "\"提示：...\"。\n"
    "退出码：0完成，1芯片或任务失败，2用法或输入错误（未发送任何数据）。\n");
} // namespace

// Gives the IDs in the two spellings parseUsbIds reads: for 0x1a2b, 0x1A2B when upper, else 1a2b.
// The prefix is added after toUpper so that its x stays small.
QString defaultUsbIds(bool upper)
{
    const ChipModel *usb = usbChipModel();
    const auto id = [upper](quint16 value) {
        const QString digits = QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
        return upper ? QStringLiteral("0x") + digits.toUpper() : digits;
    };
    return id(usb->usbVendorId) + QLatin1Char(':') + id(usb->usbProductId);
}

QString withTables(QString text)
{
    text.replace(QLatin1String("{formats}"), formatWords().join(QLatin1Char('|')));
    text.replace(QLatin1String("{suffixes}"), firmwareSuffixesText());
    return text;
}

QString usageText()
{
    const ChipModel *usb = usbChipModel();
    // The lookup goes by the template's exact text, so translation comes first and the names are
    // put in afterwards.
    QString text = withTables(Tr::tr(kUsageTemplate));
    text.replace(QLatin1String("{models}"), chipModelList(QStringLiteral(" or ")));
    text.replace(QLatin1String("{usbModel}"), QLatin1String(usb->name));
    text.replace(QLatin1String("{usbIds}"), defaultUsbIds(true));
    text.replace(QLatin1String("{lsusbIds}"), defaultUsbIds(false));
    return text;
}


QString hintLine(const QString &hint)
{
    return Tr::tr("提示：%1").arg(hint);
}

bool isHintLine(const QString &line)
{
    // The text before the percent sign is the translated prefix, so this test and hintLine cannot
    // drift apart. It recognises a line only when that was written in the language in use here;
    // runOnBoards relies on it to keep hints from replacing a board's last step message.
    return line.startsWith(Tr::tr("提示：%1").section(QLatin1Char('%'), 0, 0));
}

// A match apart from case gives the catalogue's spelling. Anything else comes back as typed, so a
// returned name is no proof that the model exists.
QString cataloguedModelName(const QString &typed)
{
    for (const QString &name : chipModelNames()) {
        if (typed.compare(name, Qt::CaseInsensitive) == 0)
            return name;
    }
    return typed;
}

// Returns the usage exit code, so a caller can report and leave in one statement. The message on
// standard error comes first and does not depend on the JSON switches; the hint line follows only
// when there is a hint.
int usageError(const QString &message, const QString &hint)
{
    writeLine(stderr, QStringLiteral("vmisp-cli: ") + message);
    if (!hint.isEmpty())
        writeLine(stderr, hintLine(hint));
    // A script that asked for JSON gets it for a refused command line too.
    const QJsonObject error{{"ok", false}, {"code", "input_error"}, {"error", message},
                            {"hint", hint.isEmpty() ? QJsonValue() : QJsonValue(hint)}};
    // A parent run splits its child's output at line feeds, so here the object has to be compact
    // and end in one; an indented object would be cut into pieces that do not parse.
    if (resultLines)
        writeUtf8(stdout, QJsonDocument(error).toJson(QJsonDocument::Compact).append('\n'));
    else if (jsonErrors)
        writeUtf8(stdout, QJsonDocument(error).toJson(QJsonDocument::Indented));
    return ExitUsage;
}

int unknownWord(const QString &word, const QString &refusal)
{
    const OtherFlasherHabit *habit = otherFlasherHabit(word);
    return usageError(refusal, habit ? otherFlasherPointer(*habit) : QString());
}

int numberError(const QString &name, const QString &text)
{
    return usageError(Tr::tr("%1 %2：既不是0x加1到8位十六进制数，也不是无前导零的十进制数").arg(name, text));
}

// Accepts exactly two IDs. vid and pid are written only on success, so a refused text leaves the
// caller's values alone.
bool parseUsbIds(const QString &text, quint16 &vid, quint16 &pid)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    quint32 v = 0, p = 0;
    static const QRegularExpression lsusbForm(QStringLiteral("^[0-9a-fA-F]{4}:[0-9a-fA-F]{4}$"));
    // Tested first because bare digits are hexadecimal here: 1234:5678 means 0x1234 and 0x5678,
    // while parseNumber would read the same digits as decimal. A form such as 0x0403:0x6001 fails
    // the pattern and goes on to parseNumber, where each half must also fit 16 bits.
    if (lsusbForm.match(text).hasMatch()) {
        v = parts[0].toUInt(nullptr, 16);
        p = parts[1].toUInt(nullptr, 16);
    } else if (parts.size() != 2 || !parseNumber(parts[0], v) || !parseNumber(parts[1], p)
               || v > 0xFFFF || p > 0xFFFF) {
        return false;
    }
    vid = quint16(v);
    pid = quint16(p);
    return true;
}

// Link options may stand anywhere, before or after the command and among its
// arguments, as in git-style tools; what is left, in order, is the command
// and its arguments. Before the command -h is the tool's help, after it the
// command's. "--" ends the options: what follows is arguments only.
// QCommandLineParser was the other way; it cannot say that --usb takes a
// VID:PID only when one follows, and each command takes its own options.
namespace {

// The command the arguments after `from` name: the first known command word
// that is no link option's value. Null when none is.
const CliCommand *commandAhead(const QStringList &argv, int from)
{
    // Their values must be skipped, or a port called write would pass for the command. The form
    // --port=NAME is one word and needs no skipping, and --usb is absent because its value is
    // optional.
    static const QStringList linkValued{"-p", "--port", "--ports-matching", "-b", "--baud", "-c", "--chip",
                                        "--boot-seq", "--exit-seq", "--retries", "--lang", "--progress"};
    for (int i = from + 1; i < argv.size(); ++i) {
        if (argv[i] == QLatin1String("--"))
            return nullptr;
        if (linkValued.contains(argv[i])) {
            ++i;
            continue;
        }
        if (const CliCommand *command = findCommand(argv[i]))
            return command;
    }
    return nullptr;
}

} // namespace

// Returns ExitDone when o is filled and work can go on, -1 when --version or the tool's help has
// already been answered, and the usage code after a refusal. Link options land in their fields of
// o; the rest is gathered in order and split into command and arguments at the end. Fields set
// before a refusal stay set.
int parseOptions(const QStringList &argv, Options &o)
{
    int i = 0;
    // The option's value: the next argument, or the part after "=".
    QString inlineValue;
    bool hasInline = false;
    // Moves i onto the value it takes, so the loop does not see that word again as an option. An
    // empty value counts as missing: --port= and a closing --port are refused alike.
    auto value = [&](QString &target) {
        if (hasInline) {
            target = inlineValue;
        } else {
            if (i + 1 >= argv.size())
                return false;
            target = argv[++i];
        }
        return !target.isEmpty();
    };
    QStringList rest;
    QStringList early; // the command's options that came before it
    bool optionsEnded = false;
    for (; i < argv.size(); ++i) {
        const QString arg = argv[i];
        // Kept because value() may move i: with -b 9600 at 2 and 3, first is 2, i ends at 3, and
        // passOn copies both words. It therefore has to be called after the value is taken.
        const int first = i;
        // Every argument but the port options is handed on to one board's run.
        const auto passOn = [&] { o.boardArgs << argv.mid(first, i - first + 1); };
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            rest << arg;
            passOn();
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            rest << arg; // the command's arguments too end their options here
            passOn();
            continue;
        }
        hasInline = arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='));
        const QString a = hasInline ? arg.section(QLatin1Char('='), 0, 0) : arg;
        // Cuts at the first equals sign only: --boot-seq=rts=1,dtr=1 gives the value rts=1,dtr=1.
        inlineValue = hasInline ? arg.section(QLatin1Char('='), 1) : QString();
        QString v;
        if (a == "--version") {
            std::printf("vmisp-cli %s\n", VMISP_VERSION);
            return -1;
        } else if (a == "-h" || a == "--help") {
            if (!rest.isEmpty()) {
                rest << arg; // the command's own help
                passOn();
                continue;
            }
            writeUtf8(stdout, usageText().toUtf8());
            return -1;
        } else if (a == "-p" || a == "--port") {
            if (!value(v))
                return usageError(Tr::tr("%1需要端口名").arg(a));
            o.ports << v;
            if (o.port.isEmpty())
                o.port = v;
            // Skips passOn: runOnBoards gives each child its own -p, and a copy of this one would
            // make the child see more than one port.
            continue;
        } else if (a == "--ports-matching") {
            if (!value(v) || !parseUsbIds(v, o.matchVid, o.matchPid))
                return usageError(Tr::tr("--ports-matching接受VID:PID，例如0x0403:0x6001或0403:6001"));
            o.portsMatching = true;
            continue;
        } else if (a == "-b" || a == "--baud") {
            bool ok = false;
            // The comma stores the number and then tests ok, and the check on value() comes first
            // so that v is set. Base 10 refuses 0x100, and the last test refuses 0 and negative
            // rates.
            if (!value(v) || (o.baud = v.toInt(&ok, 10), !ok) || o.baud <= 0)
                return usageError(Tr::tr("--baud需要一个正的十进制波特率"));
            o.baudGiven = true;
        } else if (a == "-c" || a == "--chip") {
            if (!value(o.chip))
                return usageError(Tr::tr("%1需要芯片型号").arg(a));
            o.chip = cataloguedModelName(o.chip);
        } else if (a == "--usb") {
            o.usb = true;
            // A bare --usb takes the next word only when it contains a colon: in --usb info the
            // word stays the command, in --usb 0403:6001 info it is the ID pair. With an equals
            // sign the value has to parse.
            const bool idsFollow = !hasInline && i + 1 < argv.size() && argv[i + 1].contains(QLatin1Char(':'));
            if (hasInline || idsFollow) {
                if (!parseUsbIds(hasInline ? inlineValue : argv[++i], o.vid, o.pid))
                    return usageError(Tr::tr("--usb接受VID:PID，例如%1或%2").arg(defaultUsbIds(true), defaultUsbIds(false)));
            }
        } else if (a == "--boot-seq" || a == "--exit-seq") {
            QString error;
            if (!value(v))
                return usageError(Tr::tr("%1需要一个序列，例如rts=1,dtr=1,wait=100,dtr=0").arg(a));
            if (!parseLineSequence(v, a == "--boot-seq" ? o.bootSequence : o.exitSequence, error))
                return usageError(a + ": " + error);
        } else if (a == "--retries") {
            bool ok = false;
            if (!value(v) || (o.retries = v.toInt(&ok, 10), !ok) || o.retries < 0 || o.retries > 100)
                return usageError(Tr::tr("--retries需要0到100的十进制次数"));
        } else if (a == "--lang") {
            // Taken before anything is said (languageArgument); only checked here.
            Language language;
            if (!value(v) || !parseLanguage(v, language))
                return usageError(Tr::tr("--lang接受zh或en"));
        } else if (a == "-v" || a == "--verbose") {
            // stm32flash's -v verifies: after a command that can, it must
            // not quietly mean something else and let a board go unverified.
            const CliCommand *command = rest.isEmpty() ? nullptr : findCommand(rest.first());
            // The command's own flag list decides, so -v stays verbose after a command without
            // --verify. The long --verbose is accepted in either place.
            if (a == "-v" && command && command->flags.contains(QStringLiteral("--verify")))
                return usageError(Tr::tr("%1之后的-v：校验是--verify（stm32flash的-v）；-v即--verbose，须放在命令之前")
                                      .arg(rest.first()));
            o.verbose = true;
        } else if (a == "--result-lines") {
            o.resultLines = true;
        } else if (a == "--progress") {
            if (!value(v) || v != QLatin1String("json"))
                return usageError(Tr::tr("--progress接受json"));
            o.progressJson = true;
        } else if (rest.isEmpty()) {
            // A command's own option before the command: taken when the
            // command named later takes it, with its value if it has one.
            const CliCommand *command = commandAhead(argv, i);
            if (!command || !(command->flags.contains(a) || command->valued.contains(a)))
                return unknownWord(a, Tr::tr("未知选项%1").arg(arg));
            early << arg;
            if (command->valued.contains(a) && !hasInline) {
                if (i + 1 >= argv.size())
                    return usageError(Tr::tr("%1需要一个值").arg(a));
                early << argv[++i];
            }
        } else {
            rest << arg; // the command's own option, checked by the command
        }
        // Reached by the options that did not leave the round early, with i on the last word used,
        // so boardArgs keeps the words in the order typed.
        passOn();
    }
    // The command's options given before it go first among its arguments.
    if (!rest.isEmpty())
        rest = QStringList{rest.first()} + early + rest.mid(1);
    // What `ports` lists for a USB bootloader picks that one device.
    if (isUsbPort(o.port))
        o.usb = true;
    // Waits until the loop is over, as the options come in any order and a usb: port sets o.usb
    // only just above.
    if (o.usb && (!o.bootSequence.isEmpty() || !o.exitSequence.isEmpty()))
        return usageError(Tr::tr("--boot-seq和--exit-seq驱动串口适配器的控制线；USB没有控制线"));
    if (rest.isEmpty())
        return usageError(Tr::tr("没有给出命令（见--help）"));
    // From --json write a.hex --verify, rest is now write, --json, a.hex, --verify: write becomes
    // the command and the other three its arguments.
    o.command = rest.takeFirst();
    o.args = rest;
    return ExitDone;
}

// Sorts a command's arguments by the option names it is given. A switch is stored with a null
// string, so a caller has to ask set.contains() rather than look at the value; an option given
// twice keeps its last value. On false, error holds the message, and unknown is written only when
// the option is not one of the command's. The containers are added to, not cleared, and may be
// partly filled after a refusal.
bool splitArgs(const QStringList &args, const QStringList &flags, const QStringList &withValue,
               QStringList &positional, QMap<QString, QString> &set, QString &error, QString *unknown)
{
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args[i];
        if (optionsEnded) {
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const bool inlineValue = arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='));
        const QString a = inlineValue ? arg.section(QLatin1Char('='), 0, 0) : arg;
        // A single dash and a letter is an option no command takes ("-" is
        // standard input, -h a command's help).
        if (a.size() > 1 && a.startsWith(QLatin1Char('-')) && !a.startsWith(QLatin1String("--"))
            && a != QLatin1String("-h")) {
            error = Tr::tr("未知选项%1").arg(a);
            if (unknown)
                *unknown = a;
            return false;
        }
        if (!a.startsWith(QLatin1String("--"))) {
            positional << a;
        } else if (withValue.contains(a)) {
            if (inlineValue) {
                // Here an empty value is accepted: --lot= stores an empty string, unlike value()
                // in parseOptions.
                set[a] = arg.section(QLatin1Char('='), 1);
                continue;
            }
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            set[a] = args[++i];
        } else if (flags.contains(a) && !inlineValue) {
            set[a] = QString();
        } else if (flags.contains(a)) {
            // --verify=false: a switch takes no value; its opposite says no.
            const QString off = QStringLiteral("--no-") + a.mid(2);
            // For --verify=false, mid(2) gives verify and off becomes --no-verify; it is suggested
            // only where the command has that switch.
            error = flags.contains(off) ? Tr::tr("%1是开关，不带值；这一次不要它请用%2").arg(a, off)
                                        : Tr::tr("%1是开关，不带值").arg(a);
            return false;
        } else {
            error = Tr::tr("未知选项%1").arg(a);
            if (unknown)
                *unknown = a;
            return false;
        }
    }
    return true;
}
