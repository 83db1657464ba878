#pragma once

#include <QByteArray>
#include <array>
#include <QtGlobal>

struct ChipModel;

// The option-byte records kept in the controller. The 16-byte area is four
// words, least significant byte first: user word (RDP, BOR_EN, BOR_LEV, four
// flags), SDK word (SDK_START, SDK_END), a word not used here, and the WRP word.

// Models edited field by field (VM32C100, VM32C300, VM32E500).
struct OptionByteFields {
    quint8 nBOOT1 = 0;
    quint8 NRST_MODE = 0;
    quint8 WWDG_SW = 0;
    quint8 IWDG_SW = 0;
    quint8 BOR_LEV = 0;
    quint8 BOR_EN = 0;
    quint8 RDP = 0;
    quint8 SDK_START = 0;
    quint8 SDK_END = 0;
    quint16 WRP = 0;
};

struct OptionWordSet {
    quint32 userWord = 0;
    quint32 sdkWord = 0;
    quint32 wrpWord = 0;
};

// Models kept as whole words (VM32C200, VM32D400), and VM32D400's decoded values.
struct OptionByteWords {
    OptionWordSet c200Words;
    OptionWordSet d400Words;
    quint8 NRST_MODE = 0;
    quint8 WWDG_SW = 0;
    quint8 nBOOT1 = 0;
    quint8 IWDG_SW = 0;
    quint32 BOR_LEV = 0;
    quint8 BOR_EN = 0;
    quint32 RDP = 0;
    quint32 SDK_START = 0;
    quint32 SDK_END = 0;
    quint32 WRP = 0;

    OptionWordSet &wordSet(int index) { return index == 0 ? c200Words : d400Words; }
    const OptionWordSet &wordSet(int index) const { return index == 0 ? c200Words : d400Words; }
};

// The option area as named values, one layout for every model; the model's
// catalogue row says which flag each of bits 15-12 is, and what is edited.
// SDK_START and SDK_END are five bits each.
inline constexpr quint32 kOptionSdkMask = 0x1F;

struct OptionValues {
    std::array<bool, 4> flags{}; // user word bits 15, 14, 13, 12
    quint32 borLevel = 0;        // bits 11-9
    bool borEnabled = false;     // bit 8
    quint32 rdp = 0;             // bits 7-0
    quint32 sdkStart = 0;        // SDK word bits 4-0
    quint32 sdkEnd = 0;          // SDK word bits 12-8
    quint32 wrp = 0;             // WRP word, bit i is WRPi
};

// The one codec between words and values. Decoding keeps what the model
// decodes on load; encoding composes the words a save writes: the edited
// flags, the fields in their bits and nothing beside them, the edited WRP
// bits and the model's fixed ones.
OptionValues decodeOptionWords(const ChipModel &model, const OptionWordSet &words);
OptionWordSet encodeOptionWords(const ChipModel &model, const OptionValues &values);

// Whether flag i (user word bit 15 - i) is one the model offers for editing.
bool optionFlagEdited(const ChipModel &model, int i);

// What the model's record holds, as values.
OptionValues optionValuesOf(const ChipModel &model, const OptionByteFields &fields, const OptionByteWords &words);
// Stores values as the model's record keeps them: the fields, or the composed
// words (and, where the model keeps them, their decoded values).
void storeOptionValues(const ChipModel &model, const OptionValues &values, OptionByteFields &fields,
                       OptionByteWords &words);

// Decodes the area into the record of the model's kind; only that record's
// part for the model changes.
void decodeOptionArea(const ChipModel &model, const QByteArray &area, OptionByteFields &fields,
                      OptionByteWords &words);
// The 16 bytes to write for the model, from its record.
QByteArray encodeOptionArea(const ChipModel &model, const OptionByteFields &fields,
                            const OptionByteWords &words);
