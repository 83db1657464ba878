// vmisp-cli's commands as one table: name, help, what each needs and the
// function that runs it.
#include "cli/CommandTable.h"

#include "cli/Commands.h"
#include "cli/Monitor.h"

#include <QCoreApplication>

namespace {

// Several boards at once: ob only to set, never to show.
bool always(const Options &) { return true; }
// Chosen by ports, db, read, go and monitor, which therefore refuse a run on several boards
// whatever their arguments are. The options parameter is ignored, but it has to stay: always,
// never and settingOptions fill the same column of the table and so share one signature. A new
// command whose answer depends on its arguments gets its own predicate beside these, as ob does,
// rather than a test on the command's name elsewhere.
bool never(const Options &) { return false; }
// Decides from the first positional, so the row's arguments must already be split into
// o.positional; before that the answer is false. For "ob set BOR_EN=1" the first positional is
// "set" and the result is true, for "ob show" it is false. A --json typed before the word does not
// change this, because flags are kept apart from the positionals. value(0) gives an empty string
// for a bare "ob" instead of reading past the end of the list, which also ends in false. The
// comparison is case-sensitive, so "SET" does not count.
bool settingOptions(const Options &o) { return o.positional.value(0) == QLatin1String("set"); }

// The boolean after each function is true in exactly the rows whose usage shows -c MODEL; write,
// verify, erase and ob dereference the model, so they must be called with a non-null one. Of the
// two option lists, the first holds bare flags and the second options that take the next argument:
// with --address in the first, "write app.bin --address 0x08000000" would leave the address as a
// second positional. QT_TRANSLATE_NOOP only marks the help for translation, so it must be
// translated when shown. The table is built before main(), so monitorFlags() and monitorValued()
// must not rely on globals initialised at run time elsewhere.
const CliCommand kCommands[] = {
    {"ports", QT_TRANSLATE_NOOP("Tr", "用法：vmisp-cli ports [--json]\n"
                                      "列出串口，包括正在运行的虚拟芯片（vm32sim）和USB上的Bootloader：设备路径、\n"
                                      "系统已知的USB VID:PID和序列号（未知时为-）以及描述，以制表符分隔。\n"
                                      "--json以JSON数组输出同样内容。\n"
                                      "示例：vmisp-cli ports --json\n"),
     [](const Options &o, const ChipModel *) { return commandPorts(o); }, false, never,
     {"--json"}, {}, QT_TRANSLATE_NOOP("Tr", "ports只接受--json")},
    {"db", QT_TRANSLATE_NOOP("Tr", "用法：vmisp-cli db init --db URL\n"
                                   "      vmisp-cli db lot create NAME --firmware FILE [--serial ADDR [--serial-format F]\n"
                                   "                --serial-start N [--serial-end N]] --db URL\n"
                                   "      vmisp-cli db lot close NAME --db URL\n"
                                   "      vmisp-cli db lots [--json|--csv] --db URL\n"
                                   "      vmisp-cli db boards --lot NAME [--result R] [--station S] [--since T] [--json|--csv] --db URL\n"
                                   "      vmisp-cli db board --serial N [--lot NAME] [--json|--csv] --db URL\n"
                                   "      vmisp-cli db summary --lot NAME [--json|--csv] --db URL\n"
                                   "      vmisp-cli db import --lot NAME LOT.jsonl [LOT.serials] --db URL\n"
                                   "产线的数据库：URL为文件路径或sqlite:PATH（SQLite，一台电脑），\n"
                                   "postgresql://主机[:端口]/数据库名[?sslmode=…]或postgresql:service=名称（PostgreSQL，多台电脑）；\n"
                                   "也可来自环境变量VMISP_DB或vmisp.ini中的db。地址中不能有密码：请用libpq的密码文件（PGPASSFILE）。\n"
                                   "init创建或升级表结构（PostgreSQL上还创建角色vmisp_station和vmisp_owner）；\n"
                                   "lot create创建批次，绑定固件的SHA-256和序列号设置；lot close关闭批次；lots列出批次。\n"
                                   "boards列出批次的板卡记录（--result ok|failed|interrupted|\"already programmed\"，--station，--since时间）；\n"
                                   "board列出一个序列号的每次尝试；summary按工位汇总：板卡、通过、失败、一次通过率、重试、每小时板卡数。\n"
                                   "import把--report的记录和--serial-file的计数文件导入一个新批次（计数文件中未归还的号码都记为已用）。\n"
                                   "示例：vmisp-cli db lot create L7 --firmware app.hex --serial 0x0800EC00 --serial-start 5000 --db line.db\n"),
     [](const Options &o, const ChipModel *) { return commandDb(o); }, false, never,
     {"--json", "--csv"},
     {"--db", "--firmware", "--serial", "--serial-format", "--serial-start", "--serial-end", "--lot", "--result",
      "--station", "--since"}},
    {"info", QT_TRANSLATE_NOOP("Tr", "用法：vmisp-cli -p PORT -c MODEL info [--json]\n"
                                     "连接芯片，打印芯片型号、芯片ID、Bootloader版本、Flash大小和内核。\n"
                                     "示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 info\n"),
     [](const Options &o, const ChipModel *) { return commandInfo(o); }, true, always,
     {"--json"}, {}},
    {"write", QT_TRANSLATE_NOOP("Tr", "用法：vmisp-cli -p PORT -c MODEL write FILE [--address A] [--fo"
                                      "rmat F] [--verify]\n"
                                      "                                       [--no-erase] [--run] "
                                      "[--skip-unchanged] [--json] [--monitor]\n"
                                      "                                       [--report FILE] [--st"
                                      "ation [--station-timeout S]]\n"
                                      "下载FILE，按后缀（不分大小写）识别：.hex为Intel HEX，.srec、.s19、.s28、.s37、.mot为\n"
                                      "Motorola S-record，数据放在各记录的地址上；.elf或.axf为ARM可执行文件，每个可加载段放在\n"
                                      "其加载地址上；.bin为原始字节，放在--address处（其他格式不接受--address）。其他文件名，\n"
                                      "或表示标准输入的-，需要--format {formats}。连接之前先检查文件（HEX或S-record\n"
                                      "文件必须以结束记录结尾，且文件中必须有数据），并按MODEL的最大Flash检查其范围。\n"
                                      "--verify回读校验，--no-erase跳过Flash擦除，--run在下载后运行程序；\n"
                                      "--run --monitor随后在同一个串口上进入串口终端（见vmisp-cli monitor --help）。\n"
                                      "--skip-unchanged先读取固件涉及的Flash页：已与下载结果一致的页既不擦除也不写入。\n"
                                      "开头的页都不一致时停止读取，其余直接写入；芯片拒绝读取（读保护）时改为完整下载。\n"
                                      "芯片中已有整个固件时为\"already programmed\"：不擦除也不写入。\n"
                                      "--json以JSON输出结果：ok、result或error、code和hint、bytes、seconds、\n"
                                      "pagesCompared、pagesSkipped、pagesWritten和alreadyProgrammed。\n"
                                      "--report FILE为每块板卡追加一行JSON：时间、端口、芯片、文件及其SHA-256、\n"
                                      "verified、result（ok、already programmed或failed）或code和error、页数、\n"
                                      "seconds、工具版本、型号和所用选项，给出时还有--lot TEXT和--operator TEXT。\n"
                                      "多个FILE（BIN文件写成FILE@ADDRESS）合为一个映像：重叠在通信前即被拒绝，\n"
                                      "只擦除一次、校验一次，--skip-unchanged对所有文件一起生效。\n"
                                      "--station逐块板卡服务该端口：等待芯片、编程、输出一行、等待板卡取下，如此反复，\n"
                                      "直到Ctrl-C输出汇总。配合--skip-unchanged，已有该固件的板卡（在治具中复位一次）\n"
                                      "记为\"already programmed\"，不计入通过。--station-timeout S：S秒内没有芯片应答的端口\n"
                                      "（启动方式未能让板卡进入Bootloader）记一行失败，直到有芯片应答或端口消失前只记一次。\n"
                                      "--serial ADDR把每块板卡各自的序列号随固件写在ADDR处（--serial-format\n"
                                      "u32le|u32be|ascii:N），"
                                      "序列号取自计数文件--serial-file FILE（用--serial-start N创建）；\n"
                                      "序列号一旦可能已发往板卡即用掉（失败的板卡也是如此），从未发出的归还。\n"
                                      "--no-verify、--no-skip-unchanged为这一次关掉vmisp.ini中的verify、skip-unchanged。\n"
                                      "多次给出-p，或--ports-matching VID:PID，会同时为每块板卡编程。\n"
                                      "--db URL --lot NAME只写该批次的固件，序列号来自批次（见db --help），\n"
                                      "每块板卡在数据库中记一行；--station-name S为站名（默认为主机名）。\n"
                                      "--scan在每块板卡之前从标准输入读取一行条码（扫码枪），记在板卡的一行中；\n"
                                      "批次中已通过的条码被拒绝。\n"
                                      "示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.hex --verify --run\n"
                                      "      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.bin --"
                                      "address 0x08000000\n"
                                      "      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write build/app."
                                      "elf --verify\n"
                                      "      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.hex --"
                                      "verify --skip-unchanged\n"
                                      "      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write boot.hex app.bin@0x08004000 --verify\n"
                                      "      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.hex --"
                                      "verify --station --report boards.jsonl\n"),
     [](const Options &o, const ChipModel *m) { return commandWrite(o, *m); }, true, always,
     QStringList{"--verify", "--no-verify", "--no-erase", "--run", "--skip-unchanged", "--no-skip-unchanged", "--json",
                 "--station", "--monitor", "--scan"}
         + monitorFlags(),
     QStringList{"--address", "--format", "--report", "--lot", "--operator", "--station-timeout", "--serial",
                 "--serial-format", "--serial-file", "--serial-start", "--db", "--station-name"}
         + monitorValued()},
    {"verify", QT_TRANSLATE_NOOP("Tr", "用法：vmisp-cli -p PORT -c MODEL verify FILE [--address A] [--f"
                                       "ormat F] [--json]\n"
                                       "                                        [--report FILE]\n"
                                       "在write --verify回读的范围上比较芯片与FILE，不写入任何数据。FILE、--address和--format\n"
                                       "与write相同。有差异时打印首个不一致的地址和不一致的字节数，退出码为1（code verify_failed）。\n"
                                       "示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 verify app.hex\n"),
     [](const Options &o, const ChipModel *m) { return commandVerify(o, *m); }, true, always,
     {"--json"}, {"--address", "--format", "--report", "--lot", "--operator"}},
    {"read", QT_TRANSLATE_NOOP("Tr", "用法：vmisp-cli -p PORT -c MODEL read ADDRESS SIZE [--output FI"
                                     "LE] [--width 8|16|32]\n"
                                     "                                      [--endian little|big] [--json]\n"
                                     "从ADDRESS读取SIZE字节。不带--output时打印存储表（地址，然后是按数据宽度（默认32）和\n"
                                     "字节序（默认little）排列的值）。FILE以.bin结尾得到原始字节，.hex得到Intel HEX文件，\n"
                                     ".srec（或.s37、.mot）得到32位地址的S-record，-把原始字节写到标准输出。\n"
                                     "--json以JSON输出结果：ok、address、bytes、seconds、十六进制的数据（不带--output时），\n"
                                     "或error、code和hint。\n"
                                     "示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 read 0x08000000 0x4"
                                     "00 --output dump.bin\n"),
     [](const Options &o, const ChipModel *) { return commandRead(o); }, true, never,
     {"--json"}, {"--output", "--width", "--endian"}},
    {"erase", QT_TRANSLATE_NOOP("Tr", "用法：vmisp-cli -p PORT -c MODEL erase --all\n"
                                      "      vmisp-cli -p PORT -c MODEL erase ADDRESS SIZE\n"
                                      "擦除Flash页（每页1024字节）：--all擦除所有页，否则擦除从ADDRESS起SIZE字节内的页；\n"
                                      "两者都必须是0x400的倍数且位于Flash内。只有整个Flash的范围才以整片擦除发出。\n"
                                      "示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 erase 0x08004000 0x800\n"),
     [](const Options &o, const ChipModel *m) { return commandErase(o, *m); }, true, always,
     {"--all", "--json"}, {}},
    {"ob", QT_TRANSLATE_NOOP("Tr", "用法：vmisp-cli -p PORT -c MODEL ob show [--json]\n"
                                   "      vmisp-cli -p PORT -c MODEL ob set NAME=VALUE ...\n"
                                   "show按可选字节编辑器的每一项输出一行NAME=VALUE。set加载可选字节，修改指定的项并保存；\n"
                                   "写入后芯片复位。\n"
                                   "取值：标志位和WRPn为0或1，BOR_LEV为等级，RDP为0xAA或0xBB，SDK_START和SDK_END\n"
                                   "与在编辑器中输入的一样（VM32C100、VM32C300和VM32E500为十六进制；VM32C200和VM32D400\n"
                                   "为十进制，或以0x开头的十六进制）；超出其5位的值会被拒绝。\n"
                                   "示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 ob set BOR_EN=1 BOR_LEV=3\n"),
     [](const Options &o, const ChipModel *m) { return commandOb(o, *m); }, true, settingOptions,
     {"--json"}, {}},
    {"go", QT_TRANSLATE_NOOP("Tr", "用法：vmisp-cli -p PORT -c MODEL go ADDRESS\n"
                                   "从ADDRESS开始运行程序；芯片离开Bootloader。之后执行--exit-seq。\n"
                                   "--monitor随后在同一个已打开的串口上进入串口终端（见vmisp-cli monitor --help），\n"
                                   "程序最先发出的字节也不会丢失。\n"
                                   "示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 go 0x08000000\n"
                                   "      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 go 0x08000000 --monitor\n"),
     [](const Options &o, const ChipModel *) { return commandGo(o); }, true, never,
     QStringList{"--json", "--monitor"} + monitorFlags(), monitorValued()},
    {"monitor", QT_TRANSLATE_NOOP("Tr", "用法：vmisp-cli -p PORT monitor [--monitor-baud B] [--raw] [--hex] [--timestamps]\n"
                                        "                        [--eol none|cr|lf|crlf] [--duration S] [--log FILE]\n"
                                        "                        [--elf FILE]\n"
                                        "串口终端：以--monitor-baud（默认为-b，即115200）、8N1打开PORT（串口、rfc2217://或\n"
                                        "socket://），不进入Bootloader。收到的字节原样打印到标准输出，--timestamps在每行前\n"
                                        "加时间，--hex按每行16字节以十六进制显示。输入的每一行发往串口，行尾为--eol（默认cr）；\n"
                                        "--raw时每个按键立即发送。标准输入不是终端时（管道、文件），其字节原样发送。\n"
                                        "按Ctrl+]或Ctrl+C结束，或在--duration S秒后结束。--log FILE把收到的字节追加到FILE。\n"
                                        "--elf FILE按固件的符号表为文本中的地址命名：0x080001a4显示为0x080001a4 <main+0x20>。\n"
                                        "给出--exit-seq时，打开串口后先执行它（让板卡复位进入程序）。\n"
                                        "write ... --run --monitor和go ... --monitor在运行程序后直接进入终端；下载的是ELF\n"
                                        "文件时，其符号表用于地址命名。\n"
                                        "示例：vmisp-cli -p /dev/ttyUSB0 monitor\n"
                                        "      printf 'v\\r' | vmisp-cli -p /dev/ttyUSB0 monitor --duration 2\n"
                                        "      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.elf --run --monitor\n"),
     [](const Options &o, const ChipModel *) { return commandMonitor(o); }, false, never,
     monitorFlags(), monitorValued()},
};

} // namespace

// Gives the row that drives everything after the command word: its two option lists split the
// arguments, and only then can its several-boards predicate and its function use the positionals
// and options. The lookup therefore comes before the split. The result points into the constant
// table, so the caller neither owns nor frees it, and it stays valid while the program runs. Names
// have to match whole and in the same letter case: "write" is found, "Write" and "wri" are not,
// unlike chip model names, which may be typed in any case.
const CliCommand *findCommand(const QString &name)
{
    // The loop variable must stay a reference: the function returns its address, and with a copy
    // that address would dangle as soon as the loop step ended. It also avoids copying a row's
    // string lists on each pass. The array takes its size from its initialiser, so a new row is
    // found without a count to update. Rows are tried from the top and the first match wins, so a
    // second row with the same name would never be reached. "info", for example, is compared with
    // "ports" and "db" before it matches the third row.
    for (const CliCommand &command : kCommands) {
        // QLatin1String wraps the row's plain C string without allocating a QString for each
        // comparison. It reads each byte as one character, so command names have to stay within
        // ASCII; a UTF-8 name with other letters would not equal the same word typed by the user.
        // The comparison covers the full string, so an empty word, or one with a trailing space
        // such as "go ", matches no row.
        if (name == QLatin1String(command.name))
            return &command;
    }
    // Reached when no row has the name, for instance with "flash" or an empty command word, so
    // callers must test the result before using it. Nothing is printed here and no exit code is
    // chosen, which leaves a caller free to look a word up just to learn whether it is a command.
    // Reporting a refused word to the user is the work of unknownWord(), which also returns the
    // exit code.
    return nullptr;
}
