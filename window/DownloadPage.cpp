#include "window/DownloadPage.h"
#include "base/Config.h"
#include "base/Tr.h"
#include "base/UserState.h"
#include "frontend/ImageList.h"
#include "frontend/NumberParsing.h"
#include "image/ImageFormat.h"
#include "image/ImageSource.h"
#include "window/LogPane.h"
#include "window/WindowState.h"
#include "threads/SerialPortWorkThread.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <QWidget>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QToolButton>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

using namespace WindowState;

namespace {

const QString kStateRecentFiles = QStringLiteral("Window/RecentFiles");
const int kRecentFiles = 8;

// A path the page takes a start address for.
bool isBinPath(const QString &path)
{
    return takesStartAddress(formatOfName(path));
}

// HEX, BIN, ELF and S-record files by their suffix, in any letter case.
bool isFirmwarePath(const QString &path)
{
    return formatOfName(path) != ImageFormat::BySuffix;
}

// One item of the file field: the file, and the address a BIN file of
// several is written to ("app.bin@0x08004000").
struct FieldItem {
    QString file;
    QString address;
};

FieldItem fieldItem(const QString &item)
{
    FieldItem out;
    if (!placedPart(item, out.file, out.address))
        out.file = item;
    return out;
}

// Several files, or one written FILE@ADDRESS, are one image of parts.
bool isSeveral(const QStringList &items)
{
    return items.size() > 1 || (items.size() == 1 && !fieldItem(items[0]).address.isEmpty());
}

// The field's BIN files without an address of their own: the start
// address field is theirs.
QStringList binsWithoutAddress(const QStringList &items)
{
    QStringList out;
    for (const QString &item : items) {
        const FieldItem f = fieldItem(item);
        if (f.address.isEmpty() && isBinPath(f.file))
            out << f.file;
    }
    return out;
}

// The field's text with every file made absolute, each keeping its @ADDRESS.
QString absoluteItems(const QString &text)
{
    QStringList out;
    for (const QString &item : imageListItems(text)) {
        const FieldItem f = fieldItem(item);
        const QString file = QFileInfo(f.file).absoluteFilePath();
        out << (f.address.isEmpty() ? file : file + QLatin1Char('@') + f.address);
    }
    return imageListText(out);
}

// Every item's file, as the field shows it.
QStringList fieldFiles(const QStringList &items)
{
    QStringList out;
    for (const QString &item : items)
        out << fieldItem(item).file;
    return out;
}

// Linux dialogs match a filter's case, so both spellings are listed.
QString patterns(const QStringList &suffixes)
{
    QStringList out;
    for (const QString &s : suffixes)
        out << "*." + s;
    for (const QString &s : suffixes)
        out << "*." + s.toUpper();
    return out.join(QLatin1Char(' '));
}

// The file dialog's filters: the described HEX|BIN one first, then one for
// each other format, then all of them.
QString firmwareFilters()
{
    QStringList filters{Tr::tr("HEX|BIN文件(*.hex *.bin *.HEX *.BIN)")};
    for (const ImageFormatRow &row : imageFormats()) {
        if (row.format != ImageFormat::Hex && row.format != ImageFormat::Bin)
            filters << Tr::tr("%1文件(%2)").arg(QLatin1String(row.filterName), patterns(row.suffixes));
    }
    filters << allFirmwareFilter();
    return filters.join(QStringLiteral(";;"));
}

} // namespace

QString allFirmwareFilter()
{
    return Tr::tr("所有固件文件(%1)").arg(patterns(firmwareSuffixes()));
}

DownloadPage::DownloadPage(const Form &ui, LogPane &log, SerialPortWorkThread &work, QWidget *owner)
    : QObject(owner), ui(ui), log(log), work(work), owner(owner)
{
    // Only what the user picks is remembered, never what start-up fills in.
    connect(ui.leFilePath, &QLineEdit::editingFinished, this, [this] { rememberFolder(this->ui.leFilePath->text()); });
    connect(ui.leStartAddr, &QLineEdit::editingFinished, this, &DownloadPage::remember);
    for (QCheckBox *box : {ui.cbSkipEraseFlash, ui.cbProgramVerify, ui.cbRun, ui.cbSkipUnchanged})
        connect(box, &QCheckBox::clicked, this, &DownloadPage::remember);
    // The terminal after a run is a habit of the user's, not of a file.
    connect(ui.cbOpenTerminal, &QCheckBox::clicked, this,
            [](bool on) { UserState::setValue(kStateOpenTerminal, on); });
    buildRecentFiles();

    watchBox = new QCheckBox(Tr::tr("监视文件：文件被重新生成后，按本页选项自动重新下载"), ui.page);
    watchBox->setObjectName(QStringLiteral("cbWatchFile"));
    ui.verticalLayout_6->insertWidget(ui.verticalLayout_6->indexOf(ui.cbSkipUnchanged) + 1, watchBox);
    watch = new FirmwareWatch(this);
    watch->setObjectName(QStringLiteral("firmwareWatch"));
    // Only a file that reads as whole is ready: a HEX file without its end
    // record, or an ELF file cut short, is still being written.
    watch->setCompleteCheck([](const QString &path) {
        QFile file(path);
        std::unique_ptr<ImageSource> source;
        quint32 entry = 0;
        QString error;
        return file.open(QIODevice::ReadOnly)
               && openImage(file, formatOfName(path), 0x08000000, quint64(64) << 20, source, entry, error);
    });
    connect(watchBox, &QCheckBox::toggled, this, &DownloadPage::watchChanged);
    connect(ui.leFilePath, &QLineEdit::textChanged, this, &DownloadPage::watchChanged);
    connect(watch, &FirmwareWatch::changed, this, &DownloadPage::fileRewritten);
}

void DownloadPage::watchChanged()
{
    // A build rewrites one file; several are downloaded by hand.
    const QStringList items = imageListItems(ui.leFilePath->text());
    const bool one = items.size() == 1 && !isSeveral(items);
    watchBox->setEnabled(!locked && (one || items.isEmpty()));
    if (one && watchBox->isChecked() && isFirmwarePath(items[0]))
        watch->watch(items[0]);
    else
        watch->stop();
}

QString DownloadPage::currentPath() const
{
    return ui.leFilePath->text();
}

bool DownloadPage::watchingFile() const
{
    return watchBox->isChecked() && watch->watching();
}

// A small button beside 浏览 with the files used lately.
void DownloadPage::buildRecentFiles()
{
    recentButton = new QToolButton(ui.page);
    recentButton->setObjectName(QStringLiteral("btnRecentFiles"));
    recentButton->setText(QStringLiteral("▾"));
    recentButton->setToolTip(Tr::tr("最近的文件"));
    recentButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(recentButton);
    menu->setObjectName(QStringLiteral("recentFilesMenu"));
    recentButton->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, &DownloadPage::showRecentFiles);
    ui.horizontalLayout->insertWidget(ui.horizontalLayout->indexOf(ui.btnSelectFile) + 1, recentButton);
}

void DownloadPage::showRecentFiles()
{
    QMenu *menu = recentButton->menu();
    menu->clear();
    const QVariantList entries = UserState::value(kStateRecentFiles).toList();
    if (entries.isEmpty())
        menu->addAction(Tr::tr("（没有最近的文件）"))->setEnabled(false);
    for (const QVariant &item : entries) {
        const QVariantMap entry = item.toMap();
        const QString path = entry.value(QStringLiteral("path")).toString();
        QString text = QDir::toNativeSeparators(path);
        if (!binsWithoutAddress(imageListItems(path)).isEmpty())
            text += QStringLiteral("  @ ") + entry.value(QStringLiteral("address")).toString();
        QAction *action = menu->addAction(text);
        action->setToolTip(text);
        connect(action, &QAction::triggered, this, [this, entry] { takeRecent(entry); });
    }
}

void DownloadPage::takeRecent(const QVariantMap &entry)
{
    const QString path = entry.value(QStringLiteral("path")).toString();
    if (locked) {
        log.failure(Tr::tr("自动编程进行中，不能更换固件文件：%1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    for (const QString &file : fieldFiles(imageListItems(path))) {
        if (!QFileInfo::exists(file)) {
            log.failure(Tr::tr("最近的文件已不存在：%1").arg(QDir::toNativeSeparators(file)));
            return;
        }
    }
    // The file comes with its address and options, never without them.
    ui.leStartAddr->setText(entry.value(QStringLiteral("address")).toString());
    ui.cbSkipEraseFlash->setChecked(entry.value(QStringLiteral("skipErase")).toBool());
    ui.cbProgramVerify->setChecked(entry.value(QStringLiteral("verify")).toBool());
    ui.cbRun->setChecked(entry.value(QStringLiteral("run")).toBool());
    ui.cbSkipUnchanged->setChecked(entry.value(QStringLiteral("skipUnchanged")).toBool());
    ui.leFilePath->setText(path);
    rememberFolder(path);
}

void DownloadPage::addRecent()
{
    const QString path = absoluteItems(ui.leFilePath->text());
    QVariantList entries{QVariantMap{{QStringLiteral("path"), path},
                                     {QStringLiteral("address"), ui.leStartAddr->text()},
                                     {QStringLiteral("skipErase"), ui.cbSkipEraseFlash->isChecked()},
                                     {QStringLiteral("verify"), ui.cbProgramVerify->isChecked()},
                                     {QStringLiteral("run"), ui.cbRun->isChecked()},
                                     {QStringLiteral("skipUnchanged"), ui.cbSkipUnchanged->isChecked()}}};
    for (const QVariant &item : UserState::value(kStateRecentFiles).toList()) {
        const QVariantMap entry = item.toMap();
        // An entry without its address is one of no use: a BIN file would go elsewhere.
        if (entry.value(QStringLiteral("path")).toString() != path && entry.contains(QStringLiteral("address"))
            && entries.size() < kRecentFiles)
            entries << entry;
    }
    UserState::setValue(kStateRecentFiles, entries);
}

void DownloadPage::fill(const AppProgramConfig &defaults)
{
    ui.leStartAddr->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-fA-F0-9xX]+$")), ui.leStartAddr));
    ui.leStartAddr->setEnabled(false);
    ui.leStartAddr->setPlaceholderText(Tr::tr("Tips: 仅在BIN文件下有效"));
    ui.cbSkipEraseFlash->setChecked(defaults.skipFlashErase);
    ui.cbProgramVerify->setChecked(defaults.programVerify);
    ui.cbRun->setChecked(defaults.programRun);
    ui.leStartAddr->setText(defaults.startAddrText);
}

// All of the page or none of it: a file without the address it was used with
// (a state file of an earlier version) is not brought back.
void DownloadPage::restore()
{
    const QString file = UserState::value(kStateFirmware).toString();
    const QVariant address = UserState::value(kStateStartAddr);
    if (file.isEmpty() || !address.isValid())
        return;
    ui.leFilePath->setText(file);
    ui.leStartAddr->setText(address.toString());
    const QVariant skip = UserState::value(kStateSkipErase), verify = UserState::value(kStateVerify),
                   run = UserState::value(kStateRun);
    if (skip.isValid() && verify.isValid() && run.isValid()) {
        ui.cbSkipEraseFlash->setChecked(skip.toBool());
        ui.cbProgramVerify->setChecked(verify.toBool());
        ui.cbRun->setChecked(run.toBool());
    }
    // Off unless chosen: a state file of an earlier version has no such key.
    ui.cbSkipUnchanged->setChecked(UserState::value(kStateSkipUnchanged).toBool());
    ui.cbOpenTerminal->setChecked(UserState::value(kStateOpenTerminal).toBool());
}

// The file is never kept without the address and options it goes with: a
// restart must not send a BIN file to another address than the user's.
void DownloadPage::remember()
{
    UserState::setValues({{kStateFirmware, ui.leFilePath->text()},
                          {kStateStartAddr, ui.leStartAddr->text()},
                          {kStateSkipErase, ui.cbSkipEraseFlash->isChecked()},
                          {kStateVerify, ui.cbProgramVerify->isChecked()},
                          {kStateRun, ui.cbRun->isChecked()},
                          {kStateSkipUnchanged, ui.cbSkipUnchanged->isChecked()}});
}

void DownloadPage::rememberFolder(const QString &path)
{
    const QFileInfo file(path);
    if (!path.isEmpty() && file.absoluteDir().exists())
        UserState::setValue(kStateFirmwareFolder, file.absolutePath());
    remember();
}

bool DownloadPage::request(DownloadRequest &request)
{
    const QStringList items = imageListItems(ui.leFilePath->text());
    if (items.isEmpty()) {
        log.failure(Tr::tr("文件路径不能为空"));
        return false;
    }
    if (isSeveral(items)) {
        if (!parts(items, request.parts))
            return false;
        request.path = request.parts.front().path;
    } else {
        const QString &path = items[0];
        if (!firmwarePathTaken(path))
            return false;
        quint32 start = 0; // a HEX file carries its own addresses
        if (isBinPath(path) && !startAddress(start))
            return false;
        request.path = path;
        request.start = start;
    }
    request.skipErase = ui.cbSkipEraseFlash->isChecked();
    request.verify = ui.cbProgramVerify->isChecked();
    request.run = ui.cbRun->isChecked();
    request.skipUnchanged = ui.cbSkipUnchanged->isChecked();
    return true;
}

bool DownloadPage::startAddress(quint32 &start)
{
    const QString text = ui.leStartAddr->text();
    if (text.isEmpty()) {
        log.failure(Tr::tr("起始地址不能为空"));
        return false;
    }
    if (!parseNumber(text, start)) {
        log.failure(Tr::tr("地址格式错误或者非法地址"));
        return false;
    }
    return true;
}

// Several files as one image: each says its format by its suffix; a BIN file
// goes to its own @ADDRESS, or, the only one without, to the start address.
bool DownloadPage::parts(const QStringList &items, std::vector<ImageFilePart> &parts)
{
    const QStringList unplaced = binsWithoutAddress(items);
    if (unplaced.size() > 1) {
        log.failure(Tr::tr("%1：多个BIN文件时，每个写成文件@地址（如app.bin@0x08004000）")
                        .arg(QDir::toNativeSeparators(unplaced.join(Tr::tr("、")))));
        return false;
    }
    for (const QString &item : items) {
        const FieldItem f = fieldItem(item);
        ImageFilePart part{f.file, formatOfName(f.file), 0};
        if (part.format == ImageFormat::BySuffix) {
            log.failure(Tr::tr("%1：可下载%2").arg(QDir::toNativeSeparators(f.file), firmwareKindsText()));
            return false;
        }
        if (!takesStartAddress(part.format) && !f.address.isEmpty()) {
            log.failure(Tr::tr("%1：%2自带地址，请去掉@%3").arg(item, aFileOf(part.format), f.address));
            return false;
        }
        if (takesStartAddress(part.format)) {
            const bool fieldAddress = f.address.isEmpty();
            if (fieldAddress ? !startAddress(part.start) : !parseNumber(f.address, part.start)) {
                if (!fieldAddress)
                    log.failure(Tr::tr("地址格式错误或者非法地址") + QStringLiteral("：") + item);
                return false;
            }
        }
        parts.push_back(part);
    }
    return true;
}

// The suffix says how the file is read; any other file would be taken for
// raw binary and flashed as such.
bool DownloadPage::firmwarePathTaken(const QString &path)
{
    if (isFirmwarePath(path))
        return true;
    log.failure(Tr::tr("文件类型不支持：只能下载%1文件").arg(firmwareKindsText()));
    return false;
}

bool DownloadPage::take(const QString &path)
{
    // The station flashes the file it was started with; the page shows that one.
    if (locked) {
        log.failure(Tr::tr("自动编程进行中，不能更换固件文件：%1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    for (const QString &file : fieldFiles(imageListItems(path))) {
        if (!firmwarePathTaken(file))
            return false;
    }
    const QString absolute = absoluteItems(path);
    ui.leFilePath->setText(absolute);
    rememberFolder(absolute);
    return true;
}

void DownloadPage::selectFile()
{
    QString filter = allFirmwareFilter();
    // Several files chosen together are written as one image.
    const QStringList paths = QFileDialog::getOpenFileNames(owner, Tr::tr("选择文件"), dialogFolder(kStateFirmwareFolder),
                                                            firmwareFilters(), &filter);
    if (paths.isEmpty())
        return;
    ui.leFilePath->setText(imageListText(paths));
    rememberFolder(paths.front());
}

void DownloadPage::pathChanged(const QString &path)
{
    ui.leStartAddr->setEnabled(!locked && !binsWithoutAddress(imageListItems(path)).isEmpty());
}

void DownloadPage::setBusy(bool busy)
{
    ui.btnStartDown->setEnabled(!busy);
    ui.btnStartDown->setText(busy ? Tr::tr("下载中...") : Tr::tr("开始下载"));
}

void DownloadPage::setInputsEnabled(bool enabled)
{
    locked = !enabled;
    for (QWidget *w : std::initializer_list<QWidget *>{ui.leFilePath, ui.btnSelectFile, ui.leStartAddr,
                                                        ui.cbSkipEraseFlash, ui.cbProgramVerify, ui.cbRun,
                                                        ui.cbSkipUnchanged, ui.cbOpenTerminal, watchBox, recentButton})
        w->setEnabled(enabled);
    if (enabled) {
        pathChanged(ui.leFilePath->text());
        watchChanged();
    }
}

QString DownloadPage::droppedFirmware(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    QStringList paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile() || !isFirmwarePath(url.toLocalFile()))
            return QString();
        paths << url.toLocalFile();
    }
    return imageListText(paths);
}

QString DownloadPage::summary() const
{
    const QStringList items = imageListItems(ui.leFilePath->text());
    QStringList names;
    for (const QString &item : items)
        names << QFileInfo(item).fileName();
    QStringList parts{items.isEmpty() ? Tr::tr("未选择文件") : names.join(QStringLiteral(" + "))};
    if (!binsWithoutAddress(items).isEmpty())
        parts << ui.leStartAddr->text();
    for (const QCheckBox *box : {ui.cbSkipEraseFlash, ui.cbProgramVerify, ui.cbSkipUnchanged, ui.cbRun}) {
        if (box->isChecked())
            parts << box->text();
    }
    return Tr::tr("每块板卡：%1").arg(parts.join(QStringLiteral(" · ")));
}

void DownloadPage::setOptionsShown(bool shown)
{
    for (QWidget *w : std::initializer_list<QWidget *>{ui.label_11, ui.leStartAddr, ui.cbSkipEraseFlash,
                                                        ui.cbProgramVerify, ui.cbRun, ui.cbOpenTerminal,
                                                        ui.cbSkipUnchanged, watchBox})
        w->setVisible(shown);
}

bool DownloadPage::terminalAfterRun() const
{
    return ui.cbRun->isChecked() && ui.cbOpenTerminal->isChecked();
}

bool DownloadPage::start(const std::function<bool(DownloadRequest &)> &complete)
{
    DownloadRequest asked;
    if (!request(asked) || !complete(asked))
        return false;
    const auto ended = [this](const JobResult &r) {
        log.result(r.ok, r.message);
        setBusy(false);
        emit downloadEnded(r);
    };
    QString refusal;
    if (!work.setWorkType(WorkDownload, asked, refusal, this, ended)) {
        log.failure(refusal);
        return false;
    }
    remember();
    addRecent();
    setBusy(true);
    lastPath = asked.path;
    // The ELF file of several is the one that names the program's addresses.
    for (const ImageFilePart &part : asked.parts) {
        if (part.format == ImageFormat::Elf)
            lastPath = part.path;
    }
    // Which build goes in: the file's time says.
    QStringList files{asked.path};
    if (!asked.parts.empty())
        files = fieldFiles(imageListItems(ui.leFilePath->text()));
    for (const QString &path : files) {
        const QFileInfo file(path);
        log.success(Tr::tr("下载文件：%1（修改时间%2）")
                        .arg(QDir::toNativeSeparators(file.absoluteFilePath()),
                             file.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    }
    return true;
}
