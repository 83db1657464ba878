#pragma once

#include <QByteArray>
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

// Decodes the area into the record of the model's kind; only that record's
// part for the model changes.
void decodeOptionArea(const ChipModel &model, const QByteArray &area, OptionByteFields &fields,
                      OptionByteWords &words);
// The 16 bytes to write for the model, from its record.
QByteArray encodeOptionArea(const ChipModel &model, const OptionByteFields &fields,
                            const OptionByteWords &words);

// The flag member named `name` ("nBOOT1", "NRST_MODE", "WWDG_SW", "IWDG_SW").
quint8 *optionFlag(OptionByteFields &fields, const char *name);
quint8 *optionFlag(OptionByteWords &words, const char *name);
