#include "window/MemoryPage.h"

#include "base/AppFont.h"
#include "base/Config.h"
#include "base/FileErrors.h"
#include "base/Tr.h"
#include "base/UserState.h"
#include "frontend/MemoryTable.h"
#include "device/protocol/ChipCatalogue.h"
#include "frontend/NumberParsing.h"
#include "image/ImageFormat.h"
#include "image/ImageSource.h"
#include "window/DownloadPage.h"
#include "window/LogPane.h"
#include "window/WindowState.h"
#include "threads/SerialPortWorkThread.h"
#include <QLineEdit>
#include <QTableWidget>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMap>
#include <QMenu>

using namespace WindowState;

namespace {

// showByte and markDifferences divide by this to find a byte's row, so it has to agree with the
// rows layoutMemoryTable makes.
const int kBytesPerRow = 16;
// The characters' column: sixteen of the widest, and a cell's padding.
const int kAsciiColumnChars = 16;
const int kCellPadding = 4;
const int kFieldPadding = 4;
const QColor kDifferentColour(0xf5, 0xb7, 0xb1);
// A file placing bytes further apart than this is no firmware of these chips.
const quint64 kMostCompared = quint64(64) << 20;

// The characters line up as in a hex dump, at the table's size.
QFont asciiFont(const QWidget *view)
{
    QFont font = view->font();
    font.setFamily(monospaceFont().family());
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

} // namespace

namespace {
const int kComboArrowRoom = 24 + 16; // the drop-down arrow, the padding and the frame
} // namespace

MemoryPage::MemoryPage(const Form &ui, LogPane &log, SerialPortWorkThread &work, QWidget *owner)
    : QObject(owner), ui(ui), log(log), work(work), owner(owner), filteredTable(ui.twMemory)
{
    for (QLineEdit *field : {ui.leReadMemStartAddr, ui.leReadMemSize})
        connect(field, &QLineEdit::editingFinished, this, &MemoryPage::remember);
    for (QComboBox *box : {ui.cbDataWidth, ui.cbEndian})
        connect(box, QOverload<int>::of(&QComboBox::activated), this, &MemoryPage::remember);
}

void MemoryPage::fill(const FlashProgramConfig &defaults)
{
    const QRegularExpression hexDigits(QStringLiteral("[a-fA-F0-9xX]+$"));
    for (QLineEdit *field : {ui.leReadMemStartAddr, ui.leReadMemSize}) {
        field->setValidator(new QRegularExpressionValidator(hexDigits, field));
        // As wide as an address or a size needs, and no wider: a longer
        // language's labels need the room. Measured in the field's final font.
        field->ensurePolished();
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(
                                   field == ui.leReadMemStartAddr ? QStringLiteral("0x08000000") : QStringLiteral("0x1000"))
                               + kFieldPadding);
    }
    ui.btnReadMem->setMinimumWidth(0);
    for (QComboBox *box : {ui.cbDataWidth, ui.cbEndian}) {
        box->setMinimumWidth(0);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
    }
    ui.cbDataWidth->addItems({QStringLiteral("8-Bit"), QStringLiteral("16-Bit"), QStringLiteral("32-Bit")});
    ui.cbEndian->addItems({Tr::tr("小端"), Tr::tr("大端")});
    // As wide as its longest choice in the language shown ("Little-endian").
    for (QComboBox *box : {ui.cbDataWidth, ui.cbEndian}) {
        box->ensurePolished();
        int widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = qMax(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
        box->setMinimumWidth(widest + kComboArrowRoom);
    }

    ui.twMemory->horizontalHeader()->setVisible(true);
    // Cells read are selected, copied (Ctrl+C, or the context menu) and the
    // bytes saved as a file; a click gives the table focus for the copy.
    ui.twMemory->setFocusPolicy(Qt::ClickFocus);
    ui.twMemory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui.twMemory->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.twMemory, &QWidget::customContextMenuRequested, this, &MemoryPage::showMenu);
    // The view's own Ctrl+C copies only the current cell.
    ui.twMemory->installEventFilter(this);
    buildTools();

    ui.leReadMemStartAddr->setText(defaults.readStartAddrText);
    ui.leReadMemSize->setText(defaults.readSizeText);
    ui.cbDataWidth->setCurrentText(defaults.dataWidth == 8    ? QStringLiteral("8-Bit")
                                   : defaults.dataWidth == 16 ? QStringLiteral("16-Bit")
                                                              : QStringLiteral("32-Bit"));
    ui.cbEndian->setCurrentIndex(defaults.bigEndian ? kBigEndianItem : kLittleEndianItem);
}

// The four values are taken together or not at all: a missing start or size, a width the box does
// not list or an unknown byte order leaves the defaults in place. That way a saved start is not
// paired with a default size.
void MemoryPage::restore()
{
    const QVariant start = UserState::value(kStateReadStart), size = UserState::value(kStateReadSize);
    const QString width = UserState::value(kStateDataWidth).toString();
    // Kept as a word, so a change of language keeps it; earlier versions kept the item's text.
    const QString endian = UserState::value(kStateEndian).toString();
    const int endianItem = endian == QLatin1String("big") || endian == QStringLiteral("大端")       ? kBigEndianItem
                           : endian == QLatin1String("little") || endian == QStringLiteral("小端") ? kLittleEndianItem
                                                                                                   : -1;
    if (!start.isValid() || !size.isValid() || ui.cbDataWidth->findText(width) < 0 || endianItem < 0)
        return;
    ui.leReadMemStartAddr->setText(start.toString());
    ui.leReadMemSize->setText(size.toString());
    ui.cbDataWidth->setCurrentText(width);
    ui.cbEndian->setCurrentIndex(endianItem);
}

// The fields are stored as typed, without parsing. The byte order is stored as a word that does
// not depend on the language, and the width as its item text, which restore looks up with
// findText.
void MemoryPage::remember()
{
    UserState::setValues({{kStateReadStart, ui.leReadMemStartAddr->text()},
                          {kStateReadSize, ui.leReadMemSize->text()},
                          {kStateDataWidth, ui.cbDataWidth->currentText()},
                          {kStateEndian, ui.cbEndian->currentIndex() == kBigEndianItem ? QStringLiteral("big")
                                                                                       : QStringLiteral("little")}});
}

// An address or size field; its failure text goes to the pane.
bool MemoryPage::readNumberField(QLineEdit *field, const QString &emptyText, const QString &invalidText,
                                 quint32 &value)
{
    const QString text = field->text();
    if (text.isEmpty()) {
        log.failure(emptyText);
        return false;
    }
    if (!parseNumber(text, value)) {
        log.failure(invalidText);
        return false;
    }
    return true;
}

// `request` is written only after every check has passed, so on false the caller's copy is as it
// was. The first field that fails ends the check, which gives one message per attempt.
bool MemoryPage::request(ReadRequest &request, quint32 flashSize)
{
    quint32 address = 0, size = 0;
    if (!readNumberField(ui.leReadMemStartAddr, Tr::tr("地址不能为空"), Tr::tr("地址格式错误或者非法地址"), address)
        || !readNumberField(ui.leReadMemSize, Tr::tr("数据大小不能为空"), Tr::tr("数据大小错误或者非法数据大小"),
                            size))
        return false;
    // Past the flash's end the chip refuses the block, after everything before it was read.
    const quint64 flashEnd = quint64(kFlashBase) + flashSize;
    // The sum is made in 64 bits, so a large size cannot wrap past 0xFFFFFFFF and seem to end
    // inside the flash. With flashSize 0x10000, a start of kFlashBase + 0xFF00 and a size of 0x200
    // end 0x100 past the flash and are refused; a size of 0x100 ends exactly at flashEnd and
    // passes. A start outside the flash is not limited here.
    if (flashSize > 0 && address >= kFlashBase && address < flashEnd && quint64(address) + size > flashEnd) {
        log.failure(Tr::tr("读取范围超出芯片Flash：0x%1起%2字节，Flash的最后一个地址是0x%3（%4 KB）")
                        .arg(address, 8, 16, QLatin1Char('0'))
                        .arg(size)
                        .arg(quint32(flashEnd - 1), 8, 16, QLatin1Char('0'))
                        .arg(flashSize / 1024));
        return false;
    }
    request = ReadRequest{address, size};
    return true;
}

bool MemoryPage::read(quint32 flashSize)
{
    ReadRequest asked;
    if (!request(asked, flashSize))
        return false;
    // The bytes and the address come with the job's result, not from its
    // text or from the fields.
    const auto shown = [this, asked](const JobResult &r) {
        if (r.ok)
            show(asked, r.data);
        else
            log.failure(r.message);
        setBusy(false);
        emit readEnded(asked, r);
    };
    QString refusal;
    if (!work.setWorkType(WorkReadMemory, asked, refusal, this, shown)) {
        log.failure(refusal);
        return false;
    }
    remember();
    setBusy(true);
    return true;
}

void MemoryPage::setBusy(bool busy)
{
    // The goto, search and compare tools are not in this list: they work on the bytes of the
    // previous read, which stay until show replaces them.
    for (QWidget *w : std::initializer_list<QWidget *>{ui.btnReadMem, ui.leReadMemStartAddr, ui.leReadMemSize,
                                                        ui.cbDataWidth, ui.cbEndian})
        w->setEnabled(!busy);
    ui.btnReadMem->setText(busy ? Tr::tr("读取中...") : Tr::tr("读取"));
}

void MemoryPage::show(const ReadRequest &request, const QByteArray &bytes)
{
    const quint32 start = request.start;
    readAddress = start;
    readBytes = bytes;
    // The width is kept as it was at layout time. showByte and markDifferences count cells with
    // this stored value, because the user may since have picked another width in the box.
    tableWidth = dataWidthOf(ui.cbDataWidth->currentText());
    // Offsets from an earlier comparison or search belong to bytes that are now gone, so they are
    // dropped too, and the button stays off until a comparison finds differences.
    comparison = MemoryComparison();
    lastFound = lastDifference = -1;
    nextDiffButton->setEnabled(false);
    status->clear();
    const MemoryTable table = layoutMemoryTable(bytes, start, tableWidth, ui.cbEndian->currentIndex() == kLittleEndianItem);
    QTableWidget *view = ui.twMemory;
    view->setUpdatesEnabled(false);
    // Removing the rows deletes the old items, and with them the selection and the colours a
    // comparison left.
    view->setRowCount(0);
    // The characters in a column of their own, after the values.
    const int ascii = int(table.headers.size());
    // The headers already count the address column. At 32 bits they are one address and four
    // values, so ascii is 5 and the table gets 6 columns.
    view->setColumnCount(ascii + 1);
    view->setHorizontalHeaderLabels(QStringList(table.headers) << QStringLiteral("ASCII"));
    view->setRowCount(table.rows.size());
    // The rows exist now; a change signal per new item would only make the
    // view look at each cell again, so they are held back until the end.
    const QSignalBlocker quiet(view->model());
    for (int r = 0; r < table.rows.size(); ++r) {
        const QStringList &cells = table.rows[r];
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(Qt::AlignCenter);
            view->setItem(r, c, item);
        }
        auto *characters = new QTableWidgetItem(table.characters.value(r));
        characters->setFont(asciiFont(view));
        view->setItem(r, ascii, characters);
    }
    // The address column keeps 100 pixels and the characters theirs; the values share the rest.
    QHeaderView *header = view->horizontalHeader();
    // A byte's two digits are all an 8-bit cell needs: the columns may be that narrow.
    header->setMinimumSectionSize(view->fontMetrics().horizontalAdvance(QStringLiteral("FF")) + kCellPadding);
    // Without a section number the mode goes to every section, so this has to come before the
    // calls that fix the address and character columns; after them it would stretch those as well.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 100);
    header->setSectionResizeMode(ascii, QHeaderView::Fixed);
    header->resizeSection(ascii, QFontMetrics(asciiFont(view)).horizontalAdvance(QString(kAsciiColumnChars, QLatin1Char('W')))
                                     + 3 * kCellPadding);
    view->setUpdatesEnabled(true);
    log.success(Tr::tr("读取成功：起始地址0x%1，大小%2字节").arg(start, 8, 16, QLatin1Char('0')).arg(readBytes.size()));
}

bool MemoryPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == filteredTable && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        copyCells();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MemoryPage::showMenu(const QPoint &pos)
{
    QMenu menu(owner);
    menu.setObjectName(QStringLiteral("memoryMenu"));
    QAction *copy = menu.addAction(Tr::tr("复制"), this, &MemoryPage::copyCells);
    copy->setEnabled(!ui.twMemory->selectedItems().isEmpty());
    QAction *save = menu.addAction(Tr::tr("另存为..."), this, &MemoryPage::saveData);
    // Saving needs no selection, since it writes the whole read.
    save->setEnabled(!readBytes.isEmpty());
    // A scroll area reports the position relative to its viewport, without the headers, so the
    // viewport has to do the mapping or the menu would open beside the click.
    menu.exec(ui.twMemory->viewport()->mapToGlobal(pos));
}

// The selected cells as text: a line per row, cells separated by tabs.
void MemoryPage::copyCells()
{
    // selectedItems promises no order, so the nested maps sort by row and then by column. Cells
    // that are not selected leave no gap: with columns 1 and 3 of a row selected, its line is two
    // values and one tab.
    QMap<int, QMap<int, QString>> cells;
    for (const QTableWidgetItem *item : ui.twMemory->selectedItems())
        cells[item->row()][item->column()] = item->text();
    QStringList lines;
    for (const auto &row : cells)
        lines << QStringList(row.values()).join(QLatin1Char('\t'));
    // With nothing selected the clipboard keeps what it had.
    if (!lines.isEmpty())
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// The bytes of the last read, in a format a read can be saved as: raw, or
// at their address.
void MemoryPage::saveData()
{
    // One filter a format, its usual suffix each.
    QStringList filters;
    // Runs parallel to filters: the same index in both means the same format, which is how the
    // filter picked in the dialog is turned back into a format. Formats that cannot be encoded are
    // left out of both.
    std::vector<ImageFormat> formats;
    for (const ImageFormatRow &row : imageFormats()) {
        if (row.encode) {
            filters << Tr::tr("%1文件(%2)").arg(QLatin1String(row.filterName), "*." + row.savedSuffixes.first());
            formats.push_back(row.format);
        }
    }
    QString filter = filters.first();
    QString path = QFileDialog::getSaveFileName(owner, Tr::tr("保存数据"), dialogFolder(kStateDataFolder),
                                                filters.join(";;"), &filter);
    if (path.isEmpty())
        return;
    // A format settled by the typed name outranks the chosen filter. BySuffix means the name did
    // not settle it; then the filter decides and its first suffix is added, so "dump" under a
    // filter whose first suffix is "bin" becomes "dump.bin".
    ImageFormat format = savedFormatOfName(path);
    if (format == ImageFormat::BySuffix) {
        // indexOf gives -1 if the dialog hands back a text that is not in the list; max turns that
        // into the first format.
        format = formats[size_t(std::max(0, int(filters.indexOf(filter))))];
        path += QLatin1Char('.') + formatRow(format)->savedSuffixes.first();
    }
    // Stored before the file is opened, so the next dialog starts in this folder even if the save
    // fails.
    UserState::setValue(kStateDataFolder, QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        log.failure(Tr::tr("打开文件失败：") + fileWriteError(path, file.errorString()));
        return;
    }
    const QByteArray content = encodeImage(format, readBytes, readAddress);
    // QFile buffers what is written, so a full disk may show only when flush hands the data to the
    // system. Checking write alone could report a save that did not happen.
    if (file.write(content) != content.size() || !file.flush()) {
        log.failure(Tr::tr("保存数据失败：") + file.errorString());
        return;
    }
    file.close();
    log.success(Tr::tr("数据已保存：%1（%2字节）").arg(QDir::toNativeSeparators(path)).arg(readBytes.size()));
}

// Under the read's fields: go to an address, find, compare with a file.
void MemoryPage::buildTools()
{
    // Widgets that other methods need later are kept as members. The remaining buttons and labels
    // are not, as the page owns them as their parent.
    QWidget *page = ui.twMemory->parentWidget();
    gotoField = new QLineEdit(page);
    gotoField->setObjectName(QStringLiteral("leMemGoto"));
    gotoField->setPlaceholderText(QStringLiteral("0x08000100"));
    auto *gotoButton = new QPushButton(Tr::tr("跳转"), page);
    gotoButton->setObjectName(QStringLiteral("btnMemGoto"));
    searchField = new QLineEdit(page);
    searchField->setObjectName(QStringLiteral("leMemSearch"));
    searchField->setPlaceholderText(Tr::tr("DE AD BE EF 或文本"));
    searchKind = new QComboBox(page);
    searchKind->setObjectName(QStringLiteral("cbMemSearchKind"));
    // findNextMatch takes index 0 as hex digits and the other as text, so this order matters.
    searchKind->addItems({Tr::tr("十六进制"), Tr::tr("文本")});
    auto *findButton = new QPushButton(Tr::tr("查找下一个"), page);
    findButton->setObjectName(QStringLiteral("btnMemFind"));
    auto *compareButton = new QPushButton(Tr::tr("与文件比较..."), page);
    compareButton->setObjectName(QStringLiteral("btnMemCompare"));
    nextDiffButton = new QPushButton(Tr::tr("下一个差异"), page);
    nextDiffButton->setObjectName(QStringLiteral("btnMemNextDiff"));
    nextDiffButton->setEnabled(false);
    status = new QLabel(page);
    status->setObjectName(QStringLiteral("lbMemStatus"));

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(Tr::tr("跳转到："), page));
    row->addWidget(gotoField, 2);
    row->addWidget(gotoButton);
    row->addSpacing(12);
    row->addWidget(new QLabel(Tr::tr("查找："), page));
    row->addWidget(searchField, 3);
    row->addWidget(searchKind);
    row->addWidget(findButton);
    auto *second = new QHBoxLayout;
    second->addWidget(compareButton);
    second->addWidget(nextDiffButton);
    second->addWidget(status, 1);
    // The form has to hold the table directly in a box layout: the cast is not checked at run
    // time, and indexOf looks only at the layout's own items.
    auto *pageLayout = static_cast<QBoxLayout *>(page->layout());
    const int at = pageLayout->indexOf(ui.twMemory);
    // Both rows go in at the table's old index. The second insert pushes the first one down, so
    // the page shows the goto and search row, then the compare row, then the table.
    pageLayout->insertLayout(at, second);
    pageLayout->insertLayout(at, row);

    connect(gotoButton, &QPushButton::clicked, this, &MemoryPage::goToAddress);
    connect(gotoField, &QLineEdit::returnPressed, this, &MemoryPage::goToAddress);
    connect(findButton, &QPushButton::clicked, this, &MemoryPage::findNextMatch);
    connect(searchField, &QLineEdit::returnPressed, this, &MemoryPage::findNextMatch);
    // A new text is searched from the start of the read, so a match in front of the previous one
    // is not passed over.
    connect(searchField, &QLineEdit::textChanged, this, [this] { lastFound = -1; });
    connect(compareButton, &QPushButton::clicked, this, &MemoryPage::compareWithFile);
    connect(nextDiffButton, &QPushButton::clicked, this, &MemoryPage::nextDifferenceAsked);
}

// With 32-bit cells, offset 37 lies in row 2 (37 / 16); the remainder 5 divided by 4 is value 1,
// which is column 2 because the address takes column 0. A longer match selects each cell it
// touches, also across rows, and copyCells can then copy them.
void MemoryPage::showByte(int offset, int length)
{
    const int bytesPerCell = tableWidth / 8;
    QTableWidget *view = ui.twMemory;
    view->clearSelection();
    QTableWidgetItem *first = nullptr;
    for (int at = offset; at < offset + length; ++at) {
        QTableWidgetItem *item = view->item(at / kBytesPerRow, 1 + (at % kBytesPerRow) / bytesPerCell);
        if (!item)
            continue;
        item->setSelected(true);
        if (!first)
            first = item;
    }
    if (first) {
        // setCurrentItem would normally select this cell alone. NoUpdate moves the current cell
        // and leaves the selection made above as it is.
        view->setCurrentItem(first, QItemSelectionModel::NoUpdate);
        view->scrollToItem(first, QAbstractItemView::PositionAtCenter);
    }
}

void MemoryPage::goToAddress()
{
    quint32 address = 0;
    if (!parseNumber(gotoField->text(), address)) {
        log.failure(Tr::tr("地址格式错误或者非法地址"));
        return;
    }
    // The end is computed in 64 bits: a read of 0x100 bytes from 0xFFFFFF00 ends at 0x100000000,
    // which would wrap to 0 in 32 bits and shut out every address. With nothing read the range is
    // empty, so any address comes in here and the message asks for a read first.
    if (address < readAddress || quint64(address) >= quint64(readAddress) + quint64(readBytes.size())) {
        log.failure(readBytes.isEmpty() ? Tr::tr("请先读取数据")
                                        : Tr::tr("地址0x%1不在读取的范围内：0x%2到0x%3")
                                              .arg(address, 8, 16, QLatin1Char('0'))
                                              .arg(readAddress, 8, 16, QLatin1Char('0'))
                                              .arg(quint32(readAddress + readBytes.size() - 1), 8, 16, QLatin1Char('0')));
        return;
    }
    showByte(int(address - readAddress));
    status->setText(Tr::tr("地址0x%1").arg(address, 8, 16, QLatin1Char('0')));
}

void MemoryPage::findNextMatch()
{
    if (readBytes.isEmpty()) {
        log.failure(Tr::tr("请先读取数据"));
        return;
    }
    QByteArray pattern;
    QString error;
    if (!searchPattern(searchField->text(), searchKind->currentIndex() == 0, pattern, error)) {
        log.failure(error);
        return;
    }
    // lastFound is the offset of the previous match, or -1 after a new read, a changed text or a
    // miss, when the search begins anew.
    const int found = findNext(readBytes, pattern, lastFound);
    if (found < 0) {
        lastFound = -1;
        status->setText(Tr::tr("未找到：%1").arg(searchField->text()));
        return;
    }
    lastFound = found;
    showByte(found, int(pattern.size()));
    // QByteArray::count includes overlapping matches: the pattern 00 00 is counted twice in 00 00
    // 00.
    status->setText(Tr::tr("找到：0x%1（共%2处）")
                        .arg(quint32(readAddress + quint32(found)), 8, 16, QLatin1Char('0'))
                        .arg(readBytes.count(pattern)));
}

// The file's bytes over the range read: a BIN file is a flash image from the
// flash's first byte, the others are at their own addresses.
void MemoryPage::compareWithFile()
{
    if (readBytes.isEmpty()) {
        log.failure(Tr::tr("请先读取数据"));
        return;
    }
    const QString path = QFileDialog::getOpenFileName(owner, Tr::tr("与文件比较"), dialogFolder(kStateFirmwareFolder),
                                                      allFirmwareFilter());
    if (path.isEmpty())
        return;
    QFile file(path);
    std::unique_ptr<ImageSource> source;
    quint32 entry = 0;
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        log.failure(Tr::tr("无法打开文件%1：%2").arg(QDir::toNativeSeparators(path), fileReadError(path, file.errorString())));
        return;
    }
    const ImageFormat format = formatOfName(path);
    if (!openImage(file, format, format == ImageFormat::Bin ? kFlashBase : readAddress, kMostCompared, source, entry, error)
        || !compareWithImage(readBytes, readAddress, *source, comparison, error)) {
        log.failure(Tr::tr("比较失败：%1：%2").arg(QFileInfo(path).fileName(), error));
        return;
    }
    markDifferences();
    lastDifference = -1;
    const QString name = QFileInfo(path).fileName();
    const QString verdict = comparison.compared == 0 ? Tr::tr("%1在读取的范围内没有数据").arg(name)
                            : comparison.differing.isEmpty()
                                ? Tr::tr("与%1一致：比较了%2字节").arg(name).arg(comparison.compared)
                                : Tr::tr("与%1不同：%2字节中有%3字节不同")
                                      .arg(name)
                                      .arg(comparison.compared)
                                      .arg(comparison.differing.size());
    if (comparison.differing.isEmpty())
        log.success(verdict);
    else
        log.failure(verdict);
    status->setText(verdict);
    nextDiffButton->setEnabled(!comparison.differing.isEmpty());
    nextDifferenceAsked();
}

void MemoryPage::markDifferences()
{
    const int bytesPerCell = tableWidth / 8;
    QTableWidget *view = ui.twMemory;
    for (int r = 0; r < view->rowCount(); ++r) {
        for (int c = 1; c + 1 < view->columnCount(); ++c) {
            if (QTableWidgetItem *item = view->item(r, c)) {
                item->setBackground(QBrush());
                item->setToolTip(QString());
            }
        }
    }
    for (int i = 0; i < comparison.differing.size(); ++i) {
        const int offset = comparison.differing[i];
        if (QTableWidgetItem *item = view->item(offset / kBytesPerRow, 1 + (offset % kBytesPerRow) / bytesPerCell)) {
            item->setBackground(kDifferentColour);
            item->setToolTip(Tr::tr("0x%1：芯片0x%2，文件0x%3")
                                 .arg(quint32(readAddress + quint32(offset)), 8, 16, QLatin1Char('0'))
                                 .arg(quint8(readBytes.at(offset)), 2, 16, QLatin1Char('0'))
                                 .arg(comparison.fileBytes[i], 2, 16, QLatin1Char('0')));
        }
    }
}

void MemoryPage::nextDifferenceAsked()
{
    const int next = nextDifference(comparison, lastDifference);
    if (next < 0)
        return;
    lastDifference = next;
    showByte(next);
    const int index = int(comparison.differing.indexOf(next)) + 1;
    status->setText(Tr::tr("第%1/%2个差异：0x%3，芯片0x%4，文件0x%5").arg(index).arg(comparison.differing.size())
                        .arg(quint32(readAddress + quint32(next)), 8, 16, QLatin1Char('0'))
                        .arg(quint8(readBytes.at(next)), 2, 16, QLatin1Char('0'))
                        .arg(comparison.fileBytes[index - 1], 2, 16, QLatin1Char('0')));
}
