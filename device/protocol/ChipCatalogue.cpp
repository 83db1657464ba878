/*
 * Keeps one constant table row per chip model, and the functions that turn a row into wire bytes,
 * flash sizes and verdicts on addresses. Lookups by name or by USB support hand out pointers into
 * that table, so a row stays valid until the program ends and is never freed by the caller. The
 * encoders and the flash-size decoder take the row as a parameter and read the byte order, mask
 * and size table from it. The range checks and the page arithmetic need no row: they work from the
 * fixed memory map and, for the checks, a flash size in bytes given by the caller. Nothing here
 * changes after start-up, so no call depends on an earlier one.
 */
#include "device/protocol/ChipCatalogue.h"
#include "base/Tr.h"

#include <algorithm>

namespace {

// Shared by the VM32C100 and VM32C300 rows, so an edit here changes both. VM32E500 differs in its
// last pair and spells out its own text.
const char *const kPinsFourPairs = "TX/RX: PA2/PA3,PA9/PA10,PA11/PA12,PA14/PA15";

// One row per model, one field per line, in the order of ChipModel's fields
// (designated initializers must follow it).
const std::array<ChipModel, 5> kCatalogue = {{
    {
        .name = "VM32C100",
        .coreName = "Cortex-M0",
        .addressOrder = ByteOrder::BigEndian,
        .flashSizeRegister = 0x1FFF1F7C,
        .flashSizeReadLength = 4,
        .flashCodeMask = 0x07,
        .flashSizeKB = {8, 16, 24, 32, 40, 48, 56, 60},
        .optionReadAddress = 0x1FFF1D80,
        .optionRecord = OptionRecordKind::Fields,
        .optionWriteAcknowledged = true,
        .offersUsb = false,
        .uartPins = kPinsFourPairs,
        .usbVendorId = 0,
        .usbProductId = 0,
        .optionFlags = {"nBOOT1", "NRST_MODE", "WWDG_SW", "IWDG_SW"},
        .optionFlagsEdited = 0xF000,
        .borLevels = 8,
        .wrpEdited = 15,
        .wrpDecodeMask = 0x7FFF,
        .wrpFixedOnes = 0,
        .optionWordSet = -1,
        .optionWordsDecoded = false,
    },
    {
        .name = "VM32C200",
        .coreName = "Cortex-M0",
        .addressOrder = ByteOrder::LittleEndian,
        .flashSizeRegister = 0x1FFF7B7C,
        .flashSizeReadLength = 1,
        .flashCodeMask = 0x07,
        .flashSizeKB = {4, 8, 12, 16, 20, 24, 28, 28},
        .optionReadAddress = 0x1FFF7980,
        .optionRecord = OptionRecordKind::Words,
        .optionWriteAcknowledged = false,
        .offersUsb = false,
        .uartPins = "TX/RX: PA3/PA4,PC3/PC4",
        .usbVendorId = 0,
        .usbProductId = 0,
        .optionFlags = {"nBOOT1", "NRST_MODE", nullptr, "IWDG_SW"},
        .optionFlagsEdited = 0xD000,
        .borLevels = 8,
        .wrpEdited = 4,
        .wrpDecodeMask = 0xFFFFFFFF,
        .wrpFixedOnes = 0x7FF0,
        .optionWordSet = 0,
        .optionWordsDecoded = false,
    },
    {
        .name = "VM32C300",
        .coreName = "Cortex-M0",
        .addressOrder = ByteOrder::BigEndian,
        .flashSizeRegister = 0x1FFF7B7C,
        .flashSizeReadLength = 4,
        .flashCodeMask = 0x07,
        .flashSizeKB = {8, 16, 24, 32, 40, 48, 56, 60},
        .optionReadAddress = 0x1FFF7980,
        .optionRecord = OptionRecordKind::Fields,
        .optionWriteAcknowledged = true,
        .offersUsb = false,
        .uartPins = kPinsFourPairs,
        .usbVendorId = 0,
        .usbProductId = 0,
        .optionFlags = {"nBOOT1", "NRST_MODE", "WWDG_SW", "IWDG_SW"},
        .optionFlagsEdited = 0xF000,
        .borLevels = 8,
        .wrpEdited = 15,
        .wrpDecodeMask = 0x7FFF,
        .wrpFixedOnes = 0,
        .optionWordSet = -1,
        .optionWordsDecoded = false,
    },
    {
        .name = "VM32D400",
        .coreName = "Cortex-M4",
        .addressOrder = ByteOrder::LittleEndian,
        .flashSizeRegister = 0x1FFF7590,
        .flashSizeReadLength = 1,
        .flashCodeMask = 0x07,
        .flashSizeKB = {16, 32, 48, 64, 80, 80, 80, 80},
        .optionReadAddress = 0x40022020,
        .optionRecord = OptionRecordKind::Words,
        .optionWriteAcknowledged = false,
        .offersUsb = true,
        .uartPins = "TX/RX: PA9/PA10",
        .usbVendorId = 0x4E3B,
        .usbProductId = 0x3509,
        .optionFlags = {"NRST_MODE", "WWDG_SW", "nBOOT1", "IWDG_SW"},
        .optionFlagsEdited = 0xF000,
        .borLevels = 8,
        .wrpEdited = 10,
        .wrpDecodeMask = 0x3FF,
        .wrpFixedOnes = 0,
        .optionWordSet = 1,
        .optionWordsDecoded = true,
    },
    {
        .name = "VM32E500",
        .coreName = "Cortex-M23",
        .addressOrder = ByteOrder::BigEndian,
        .flashSizeRegister = 0x1FFF7B7C,
        .flashSizeReadLength = 1,
        .flashCodeMask = 0x03,
        .flashSizeKB = {16, 20, 24, 28, 0, 0, 0, 0},
        .optionReadAddress = 0x1FFF7980,
        .optionRecord = OptionRecordKind::Fields,
        .optionWriteAcknowledged = true,
        .offersUsb = false,
        .uartPins = "TX/RX: PA2/PA3,PA9/PA10,PA11/PA12,PA7/PA13",
        .usbVendorId = 0,
        .usbProductId = 0,
        .optionFlags = {"nBOOT1", "NRST_MODE", "WWDG_SW", "IWDG_SW"},
        .optionFlagsEdited = 0xE000,
        .borLevels = 4,
        .wrpEdited = 4,
        .wrpDecodeMask = 0x7FFF,
        .wrpFixedOnes = 0,
        .optionWordSet = -1,
        .optionWordsDecoded = false,
    },
}};

// Eight lowercase digits, zero-padded and without a prefix: 0x08000000 gives "08000000". The
// messages supply the "0x" themselves.
QString hex8(quint32 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

bool inFlash(quint32 address, quint32 flashSize)
{
    return address >= kFlashBase && address <= kFlashBase + flashSize;
}

} // namespace

const std::array<ChipModel, 5> &chipCatalogue()
{
    return kCatalogue;
}

QStringList chipModelNames()
{
    QStringList names;
    for (const ChipModel &model : kCatalogue)
        names << QLatin1String(model.name);
    return names;
}

QString chipModelList(const QString &lastSeparator)
{
    QStringList names = chipModelNames();
    // takeLast needs a non-empty list, which the fixed five-row table guarantees. It also shortens
    // names, so the join below covers only the other four.
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + lastSeparator + last;
}

const ChipModel *usbChipModel()
{
    // The first row offering USB wins. Only VM32D400 does now; a second such row would be ignored
    // here unless it came earlier in the table.
    for (const ChipModel &model : kCatalogue) {
        if (model.offersUsb)
            return &model;
    }
    return nullptr;
}

const ChipModel *findChipModel(const QString &name)
{
    for (const ChipModel &model : kCatalogue) {
        if (name == QLatin1String(model.name))
            return &model;
    }
    return nullptr;
}

QByteArray encodeAddress(const ChipModel &model, quint32 address)
{
    QByteArray frame(5, '\0');
    for (int i = 0; i < 4; ++i) {
        // Big-endian shifts run 24, 16, 8, 0 and little-endian ones 0, 8, 16, 24. So 0x08000400
        // goes out as 08 00 04 00 or as 00 04 00 08.
        const int shift = model.addressOrder == ByteOrder::BigEndian ? 24 - 8 * i : 8 * i;
        frame[i] = char((address >> shift) & 0xFF);
    }
    // XOR doesn't depend on order, so both layouts of an address end in the same check byte: 0x0C
    // for 0x08000400.
    frame[4] = char(frame[0] ^ frame[1] ^ frame[2] ^ frame[3]);
    return frame;
}

QByteArray encodePageNumber(const ChipModel &model, quint32 page)
{
    // Only the low byte of the page number is carried and the high byte is always zero. That is
    // enough for this table, whose largest flash is 80 KB, or 80 pages. Page 5 becomes 00 05 or 05
    // 00; unlike an address, an entry has no check byte of its own.
    const char p = char(page & 0xFF);
    return model.addressOrder == ByteOrder::BigEndian ? QByteArray().append('\0').append(p)
                                                      : QByteArray().append(p).append('\0');
}

quint32 largestFlashSize(const ChipModel &model)
{
    // Takes the maximum rather than the last entry, because a row may end in zeros for codes its
    // mask never yields: VM32E500 gives 28 * 1024 = 28672.
    return quint32(*std::max_element(model.flashSizeKB.begin(), model.flashSizeKB.end())) * 1024;
}

FlashSize decodeFlashSize(const ChipModel &model, const QByteArray &registerBytes)
{
    const quint8 first = registerBytes.isEmpty() ? 0 : quint8(registerBytes.at(0));
    // The mask also keeps the index inside the eight entries, so no row may have a mask above
    // 0x07. On VM32E500 a first byte of 0x07 is masked to 3, giving 28 KB.
    const quint32 kb = model.flashSizeKB[first & model.flashCodeMask];
    return {kb * 1024, QStringLiteral("%1KB").arg(kb)};
}

bool checkStartAddress(quint32 start, quint32 flashSize, QString &message)
{
    // The region is tested before the alignment, so an address failing both is reported as out of
    // range. On success message is left untouched.
    const bool inSram = start >= kSramBase && start <= kSramEnd;
    if (!inFlash(start, flashSize) && !inSram) {
        message = Tr::tr("地址无效，请选择有效地址：0x%1~0x%2")
                      .arg(hex8(kFlashBase), hex8(kFlashBase + flashSize));
        return false;
    }
    if (start % 4 != 0) {
        message = Tr::tr("地址不合法，未按照word对齐");
        return false;
    }
    return true;
}

bool checkSpace(quint32 start, quint64 size, quint32 flashSize, QString &message)
{
    // The data must end in the region they start in: an image never runs from
    // the flash into the SRAM window or past the end of either.
    const quint64 end = quint64(start) + size;
    // The start is tested as well as the end, since an end below the flash limit alone would also
    // admit a start below the flash base. With 8 KB of flash, 1024 bytes from 0x08001C00 end
    // exactly at 0x08002000 and fit; 1025 do not. Alignment is not looked at here;
    // checkStartAddress does that.
    const bool fitsFlash = inFlash(start, flashSize) && end <= quint64(kFlashBase) + flashSize;
    const bool fitsSram = start >= kSramBase && end <= quint64(kSramEnd);
    if (fitsFlash || fitsSram)
        return true;
    message = Tr::tr("空间不足，Flash大小：%1，起始地址：0x%2，数据大小：%3字节")
                  .arg(flashSize)
                  .arg(hex8(start))
                  .arg(size);
    return false;
}

PageRange pagesOfRange(quint64 start, quint64 size)
{
    PageRange range;
    // The flash base lies on a page boundary, so boundaries are multiples of the page size.
    range.whole = size > 0 && start % kFlashPageSize == 0 && size % kFlashPageSize == 0;
    // Both cases must leave before the unsigned arithmetic below: a start under the base would
    // wrap the offset, and size 0 would make the last byte precede the first. first and count then
    // stay 0.
    if (size == 0 || start < kFlashBase)
        return range;
    const quint64 offset = start - kFlashBase;
    range.first = quint32(offset / kFlashPageSize);
    // offset + size - 1 is the last byte, so a range ending on a boundary doesn't count the next
    // page. Two bytes from 0x080003FF have offset 1023: first is 0, the last byte lies in page 1,
    // and count is 2. The flash size plays no part, so the result may run past the chip's last
    // page.
    range.count = quint32((offset + size - 1) / kFlashPageSize - range.first + 1);
    return range;
}
