#include "window/MemoryPage.h"
#include "base/Config.h"
#include "base/Tr.h"
#include "base/UserState.h"
#include "frontend/MemoryTable.h"
#include "frontend/NumberParsing.h"
#include "image/ImageFormat.h"
#include "window/LogPane.h"
#include "window/WindowState.h"
#include "ui_VM32ISP.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMap>
#include <QMenu>

using namespace WindowState;

MemoryPage::MemoryPage(Ui::VM32ISPClass &ui, LogPane &log, QWidget *owner)
    : QObject(owner), ui(ui), log(log), owner(owner)
{
    for (QLineEdit *field : {ui.leReadMemStartAddr, ui.leReadMemSize})
        connect(field, &QLineEdit::editingFinished, this, &MemoryPage::remember);
    for (QComboBox *box : {ui.cbDataWidth, ui.cbEndian})
        connect(box, QOverload<int>::of(&QComboBox::activated), this, &MemoryPage::remember);
}

void MemoryPage::fill(const FlashProgramConfig &defaults)
{
    const QRegularExpression hexDigits(QStringLiteral("[a-fA-F0-9xX]+$"));
    for (QLineEdit *field : {ui.leReadMemStartAddr, ui.leReadMemSize})
        field->setValidator(new QRegularExpressionValidator(hexDigits, field));
    ui.cbDataWidth->addItems({QStringLiteral("8-Bit"), QStringLiteral("16-Bit"), QStringLiteral("32-Bit")});
    ui.cbEndian->addItems({Tr::tr("小端"), Tr::tr("大端")});

    ui.twMemory->horizontalHeader()->setVisible(true);
    // Cells read are selected, copied (Ctrl+C, or the context menu) and the
    // bytes saved as a file; a click gives the table focus for the copy.
    ui.twMemory->setFocusPolicy(Qt::ClickFocus);
    ui.twMemory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui.twMemory->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.twMemory, &QWidget::customContextMenuRequested, this, &MemoryPage::showMenu);
    // The view's own Ctrl+C copies only the current cell.
    ui.twMemory->installEventFilter(this);

    ui.leReadMemStartAddr->setText(defaults.readStartAddrText);
    ui.leReadMemSize->setText(defaults.readSizeText);
    ui.cbDataWidth->setCurrentText(defaults.dataWidth == 8    ? QStringLiteral("8-Bit")
                                   : defaults.dataWidth == 16 ? QStringLiteral("16-Bit")
                                                              : QStringLiteral("32-Bit"));
    ui.cbEndian->setCurrentIndex(defaults.bigEndian ? kBigEndianItem : kLittleEndianItem);
}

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

bool MemoryPage::request(ReadRequest &request)
{
    quint32 address = 0, size = 0;
    if (!readNumberField(ui.leReadMemStartAddr, Tr::tr("地址不能为空"), Tr::tr("地址格式错误或者非法地址"), address)
        || !readNumberField(ui.leReadMemSize, Tr::tr("数据大小不能为空"), Tr::tr("数据大小错误或者非法数据大小"),
                            size))
        return false;
    request = ReadRequest{address, size};
    return true;
}

void MemoryPage::setBusy(bool busy)
{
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
    const MemoryTable table = layoutMemoryTable(bytes, start, dataWidthOf(ui.cbDataWidth->currentText()),
                                                ui.cbEndian->currentIndex() == kLittleEndianItem);
    QTableWidget *view = ui.twMemory;
    view->setUpdatesEnabled(false);
    view->setRowCount(0);
    view->setColumnCount(table.headers.size());
    view->setHorizontalHeaderLabels(table.headers);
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
    }
    // The address column keeps 100 pixels; the values share the rest.
    QHeaderView *header = view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 100);
    view->setUpdatesEnabled(true);
    log.success(Tr::tr("读取成功：起始地址0x%1，大小%2字节").arg(start, 8, 16, QLatin1Char('0')).arg(readBytes.size()));
}

bool MemoryPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.twMemory && event->type() == QEvent::KeyPress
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
    save->setEnabled(!readBytes.isEmpty());
    menu.exec(ui.twMemory->viewport()->mapToGlobal(pos));
}

// The selected cells as text: a line per row, cells separated by tabs.
void MemoryPage::copyCells()
{
    QMap<int, QMap<int, QString>> cells;
    for (const QTableWidgetItem *item : ui.twMemory->selectedItems())
        cells[item->row()][item->column()] = item->text();
    QStringList lines;
    for (const auto &row : cells)
        lines << QStringList(row.values()).join(QLatin1Char('\t'));
    if (!lines.isEmpty())
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// The bytes of the last read, in a format a read can be saved as: raw, or
// at their address.
void MemoryPage::saveData()
{
    // One filter a format, its usual suffix each.
    QStringList filters;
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
    ImageFormat format = savedFormatOfName(path);
    if (format == ImageFormat::BySuffix) {
        format = formats[size_t(std::max(0, int(filters.indexOf(filter))))];
        path += QLatin1Char('.') + formatRow(format)->savedSuffixes.first();
    }
    UserState::setValue(kStateDataFolder, QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        log.failure(Tr::tr("打开文件失败：") + file.errorString());
        return;
    }
    const QByteArray content = encodeImage(format, readBytes, readAddress);
    if (file.write(content) != content.size() || !file.flush()) {
        log.failure(Tr::tr("保存数据失败：") + file.errorString());
        return;
    }
    file.close();
    log.success(Tr::tr("数据已保存：%1（%2字节）").arg(QDir::toNativeSeparators(path)).arg(readBytes.size()));
}
