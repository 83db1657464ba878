/*
 * Keeps what differs between the chip models in one constant table and derives address bytes,
 * flash sizes and address checks from it. A caller finds its row by name and hands it to the
 * encoders and size functions, so none of them branches on a model's name. The two checks take a
 * flash size in bytes instead of a row, so that size has to be known before they are called.
 */
#include "device/ChipCatalogue.h"

#include <algorithm>

namespace {

const char *const kPinsFourPairs = "TX/RX: PA2/PA3,PA9/PA10,PA11/PA12,PA14/PA15";

// Columns in the order of ChipModel's fields.
const std::array<ChipModel, 5> kCatalogue = {{
    {"VM32C100", "Cortex-M0", ByteOrder::BigEndian, 0x1FFF1F7C, 4, 0x07,
     {8, 16, 24, 32, 40, 48, 56, 60}, 0x1FFF1D80, OptionRecordKind::Fields, true, false,
     kPinsFourPairs, 0, 0,
     {"nBOOT1", "NRST_MODE", "WWDG_SW", "IWDG_SW"}, 0xF000, 8, 15, 0x7FFF, 0, -1, false},
    {"VM32C200", "Cortex-M0", ByteOrder::LittleEndian, 0x1FFF7B7C, 1, 0x07,
     {4, 8, 12, 16, 20, 24, 28, 28}, 0x1FFF7980, OptionRecordKind::Words, false, false,
     "TX/RX: PA3/PA4,PC3/PC4", 0, 0,
     {"nBOOT1", "NRST_MODE", nullptr, "IWDG_SW"}, 0xD000, 8, 4, 0xFFFFFFFF, 0x7FF0, 0, false},
    {"VM32C300", "Cortex-M0", ByteOrder::BigEndian, 0x1FFF7B7C, 4, 0x07,
     {8, 16, 24, 32, 40, 48, 56, 60}, 0x1FFF7980, OptionRecordKind::Fields, true, false,
     kPinsFourPairs, 0, 0,
     {"nBOOT1", "NRST_MODE", "WWDG_SW", "IWDG_SW"}, 0xF000, 8, 15, 0x7FFF, 0, -1, false},
    {"VM32D400", "Cortex-M4", ByteOrder::LittleEndian, 0x1FFF7590, 1, 0x07,
     {16, 32, 48, 64, 80, 80, 80, 80}, 0x40022020, OptionRecordKind::Words, false, true,
     "TX/RX: PA9/PA10", 0x4E3B, 0x3509,
     {"NRST_MODE", "WWDG_SW", "nBOOT1", "IWDG_SW"}, 0xF000, 8, 10, 0x3FF, 0, 1, true},
    {"VM32E500", "Cortex-M23", ByteOrder::BigEndian, 0x1FFF7B7C, 1, 0x03,
     {16, 20, 24, 28, 0, 0, 0, 0}, 0x1FFF7980, OptionRecordKind::Fields, true, false,
     "TX/RX: PA2/PA3,PA9/PA10,PA11/PA12,PA7/PA13", 0, 0,
     {"nBOOT1", "NRST_MODE", "WWDG_SW", "IWDG_SW"}, 0xE000, 4, 4, 0x7FFF, 0, -1, false},
}};

// Eight digits, padded with zeros and without a prefix: 0x1234 gives "00001234". The messages add
// the 0x themselves.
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

// The match is exact, including case. The pointer leads into the constant table, so it stays valid
// and must not be freed; an unknown name gives null.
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
    // Four address bytes in the model's order, then their XOR as a checksum. 0x08001234 becomes 08
    // 00 12 34 2E in big-endian order and 34 12 00 08 2E in little-endian order; the checksum is
    // the same because XOR does not depend on order.
    QByteArray frame(5, '\0');
    for (int i = 0; i < 4; ++i) {
        const int shift = model.addressOrder == ByteOrder::BigEndian ? 24 - 8 * i : 8 * i;
        frame[i] = char((address >> shift) & 0xFF);
    }
    frame[4] = char(frame[0] ^ frame[1] ^ frame[2] ^ frame[3]);
    return frame;
}

QByteArray encodePageNumber(const ChipModel &model, quint32 page)
{
    // Two bytes, of which the high one is fixed at zero, so page must be below 256. Page 5 gives
    // 00 05 in big-endian order and 05 00 in little-endian order.
    const char p = char(page & 0xFF);
    return model.addressOrder == ByteOrder::BigEndian ? QByteArray().append('\0').append(p)
                                                      : QByteArray().append(p).append('\0');
}

quint32 largestFlashSize(const ChipModel &model)
{
    // Takes the maximum instead of the last entry, because a row may end in zeros, as VM32E500's
    // does; its result is 28 * 1024 = 28672.
    return quint32(*std::max_element(model.flashSizeKB.begin(), model.flashSizeKB.end())) * 1024;
}

FlashSize decodeFlashSize(const ChipModel &model, const QByteArray &registerBytes)
{
    // An empty answer is read as code 0, the first size in the row. The mask keeps the index
    // inside the eight entries: for VM32D400 a byte of 0x0A masked with 0x07 is 2, so 48KB or
    // 49152 bytes.
    const quint8 first = registerBytes.isEmpty() ? 0 : quint8(registerBytes.at(0));
    const quint32 kb = model.flashSizeKB[first & model.flashCodeMask];
    return {kb * 1024, QStringLiteral("%1KB").arg(kb)};
}

bool checkStartAddress(quint32 start, quint32 flashSize, QString &message)
{
    // The region is tested before the alignment, so an address that breaks both rules gets the
    // message about the range. message is written only on refusal.
    const bool inSram = start >= kSramBase && start <= kSramEnd;
    if (!inFlash(start, flashSize) && !inSram) {
        message = QStringLiteral("地址无效，请选择有效地址：0x%1~0x%2")
                      .arg(hex8(kFlashBase), hex8(kFlashBase + flashSize));
        return false;
    }
    if (start % 4 != 0) {
        message = QStringLiteral("地址不合法，未按照word对齐");
        return false;
    }
    return true;
}

bool checkSpace(quint32 start, quint64 size, quint32 flashSize, QString &message)
{
    // The data must end in the region they start in: an image never runs from
    // the flash into the SRAM window or past the end of either.
    const quint64 end = quint64(start) + size;
    const bool fitsFlash = inFlash(start, flashSize) && end <= quint64(kFlashBase) + flashSize;
    // No upper limit on start is needed here, since the end is never below it.
    const bool fitsSram = start >= kSramBase && end <= quint64(kSramEnd);
    if (fitsFlash || fitsSram)
        return true;
    message = QStringLiteral("空间不足，Flash大小：%1，起始地址：0x%2，数据大小：%3字节")
                  .arg(flashSize)
                  .arg(hex8(start))
                  .arg(size);
    return false;
}
