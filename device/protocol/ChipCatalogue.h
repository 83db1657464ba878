#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// Everything that differs between the VM32 models, as one table of data.
// Code elsewhere looks a row up by name and reads its fields; it never
// branches on model names.

inline constexpr quint32 kFlashBase = 0x08000000;
inline constexpr quint32 kFlashPageSize = 1024;
inline constexpr quint32 kSramBase = 0x20000000;
inline constexpr quint32 kSramEnd = 0x20001000; // inclusive
inline constexpr quint32 kOptionWriteAddress = 0x40022020;
inline constexpr int kOptionAreaSize = 16;

// The flash pages, numbered from the flash base, that the bytes
// [start, start + size) land in: from the page of the first byte to the page
// of the last; none for size 0 or a start below the flash.
struct PageRange {
    quint32 first = 0;
    quint32 count = 0;
    bool whole = false; // the range runs from a page boundary to a page boundary
};
PageRange pagesOfRange(quint64 start, quint64 size);

enum class ByteOrder { BigEndian, LittleEndian };

// Which of the two option-byte records a model is edited through.
enum class OptionRecordKind { Fields, Words };

struct ChipModel {
    const char *name;
    const char *coreName;
    ByteOrder addressOrder;            // address bytes and erase page-number fields
    quint32 flashSizeRegister;
    int flashSizeReadLength;           // bytes read; only the first carries the code
    quint8 flashCodeMask;
    std::array<quint16, 8> flashSizeKB; // by code; 0 where the mask never yields the code
    quint32 optionReadAddress;
    OptionRecordKind optionRecord;
    bool optionWriteAcknowledged;      // the chip answers the data step of an option write
    bool offersUsb;
    const char *uartPins;              // the About dialog's "TX/RX: ..." line
    quint16 usbVendorId;               // default USB identifiers, 0 without USB
    quint16 usbProductId;

    // Option bytes. The 16-byte area has one layout for every model; these say
    // what the bits mean on this one.
    std::array<const char *, 4> optionFlags; // user word bits 15, 14, 13, 12; nullptr: not used
    quint16 optionFlagsEdited;  // of bits 15-12, those offered for editing and written
    int borLevels;              // BOR_LEV choices offered
    int wrpEdited;              // WRP0 ... WRP(n-1) offered; a Fields save writes only these
    quint32 wrpDecodeMask;      // WRP bits taken on load
    quint32 wrpFixedOnes;       // WRP bits the editor always sets (Words models)
    int optionWordSet;          // Words models: which word set of OptionByteWords; -1 otherwise
    bool optionWordsDecoded;    // that set also keeps decoded values
};

const std::array<ChipModel, 5> &chipCatalogue();

// The five names in catalogue order, and as a list for help texts:
// "VM32C100, ..., VM32D400" + lastSeparator + "VM32E500".
QStringList chipModelNames();
QString chipModelList(const QString &lastSeparator);
// The model whose bootloader also speaks USB; its identifiers are the defaults.
const ChipModel *usbChipModel();

// Exact, case-sensitive match; nullptr for a name outside the catalogue.
const ChipModel *findChipModel(const QString &name);

// Address in the model's byte order, then the XOR of the four bytes.
QByteArray encodeAddress(const ChipModel &model, quint32 address);
// One entry of the Extended Erase page list.
QByteArray encodePageNumber(const ChipModel &model, quint32 page);

struct FlashSize {
    quint32 bytes = 0;
    QString text;
};
// The largest flash any chip of the model has, in bytes.
quint32 largestFlashSize(const ChipModel &model);

// Decodes the bytes read from the model's flash-size register; no bytes means code 0.
FlashSize decodeFlashSize(const ChipModel &model, const QByteArray &registerBytes);

// Memory-map checks against a chip of flashSize bytes; on failure message holds the reason.
bool checkStartAddress(quint32 start, quint32 flashSize, QString &message);
// The size bytes from start lie wholly in the flash or wholly in the SRAM window.
bool checkSpace(quint32 start, quint64 size, quint32 flashSize, QString &message);
