/*
 * Translates option bytes between the 16-byte area on the chip, three 32-bit words, plain named
 * values and the record an editor keeps. decodeOptionWords and encodeOptionWords hold the bit
 * layout, and the area functions wrap them with the byte order. The model's row decides whether
 * its record is fields or words, which flag names exist and which WRP bits count. Nothing is
 * remembered between calls: the records belong to the caller, and a function changes only the part
 * its model uses.
 */
#include "device/jobs/OptionBytes.h"

#include "device/protocol/ChipCatalogue.h"

#include <cstring>

namespace {

// Byte offsets into the area. Bytes 8 to 11 belong to none of the three words.
const int kUserWord = 0;
const int kSdkWord = 4;
const int kWrpWord = 12;
const quint32 kRdpMask = 0xFF;
const quint32 kBorEnBit = 1u << 8;
const int kBorLevShift = 9;
const quint32 kBorLevMask = 0x7;
const int kSdkEndShift = 8;

// Starts at the highest byte, so each shift moves the earlier ones up: bytes 34 12 00 00 give
// 0x1234. The quint8 cast keeps a byte of 0x80 or more from spreading its sign. The area must hold
// offset + 4 bytes.
quint32 wordAt(const QByteArray &area, int offset)
{
    quint32 w = 0;
    for (int i = 3; i >= 0; --i)
        w = w << 8 | quint8(area.at(offset + i));
    return w;
}

void putWord(QByteArray &area, int offset, quint32 w)
{
    for (int i = 0; i < 4; ++i)
        area[offset + i] = char((w >> (8 * i)) & 0xFF);
}

// Flag i of the model sits at user word bit 15 - i.
quint32 flagBit(int i)
{
    // i must be 0 to 3, giving 0x8000 down to 0x1000, which stays clear of BOR_LEV below it.
    return 1u << (15 - i);
}

// A template because the two records share member names but no base type. The pointer leads into r
// and is good only while r lives.
template <class Record>
quint8 *flagByName(Record &r, const char *name)
{
    // A null name marks a flag position the model does not use, and strcmp cannot take null.
    if (!name)
        return nullptr;
    if (std::strcmp(name, "nBOOT1") == 0)
        return &r.nBOOT1;
    if (std::strcmp(name, "NRST_MODE") == 0)
        return &r.NRST_MODE;
    if (std::strcmp(name, "WWDG_SW") == 0)
        return &r.WWDG_SW;
    if (std::strcmp(name, "IWDG_SW") == 0)
        return &r.IWDG_SW;
    return nullptr;
}

// The named flags of a record (both kinds keep them as members).
template <class Record>
void putFlags(const ChipModel &model, const OptionValues &values, Record &r)
{
    for (int i = 0; i < 4; ++i) {
        if (quint8 *flag = flagByName(r, model.optionFlags[i]))
            *flag = values.flags[size_t(i)] ? 1 : 0;
    }
}

// Begins with a zeroed record, so flags the model does not name stay 0. Each value is cut to its
// width before it is narrowed: an sdkStart of 0x25 is kept as 0x05.
OptionByteFields fieldsOf(const ChipModel &model, const OptionValues &v)
{
    OptionByteFields f;
    putFlags(model, v, f);
    f.BOR_LEV = quint8(v.borLevel & kBorLevMask);
    f.BOR_EN = v.borEnabled ? 1 : 0;
    f.RDP = quint8(v.rdp & kRdpMask);
    f.SDK_START = quint8(v.sdkStart & kOptionSdkMask);
    f.SDK_END = quint8(v.sdkEnd & kOptionSdkMask);
    f.WRP = quint16(v.wrp);
    return f;
}

// Works in place, unlike fieldsOf: the raw word sets and the flags the model does not name keep
// what they held.
void putDecoded(const ChipModel &model, const OptionValues &v, OptionByteWords &w)
{
    putFlags(model, v, w);
    w.BOR_LEV = v.borLevel & kBorLevMask;
    w.BOR_EN = v.borEnabled ? 1 : 0;
    w.RDP = v.rdp & kRdpMask;
    w.SDK_START = v.sdkStart & kOptionSdkMask;
    w.SDK_END = v.sdkEnd & kOptionSdkMask;
    w.WRP = v.wrp & model.wrpDecodeMask;
}

} // namespace

bool optionFlagEdited(const ChipModel &model, int i)
{
    return model.optionFlags[i] && (model.optionFlagsEdited & flagBit(i));
}

OptionValues decodeOptionWords(const ChipModel &model, const OptionWordSet &words)
{
    OptionValues v;
    // Takes each flag the model names, editable or not; encoding is stricter and sets only the
    // editable ones.
    for (int i = 0; i < 4; ++i)
        v.flags[size_t(i)] = model.optionFlags[i] && (words.userWord & flagBit(i));
    // A user word of 0x8BAA gives the first flag (if named), level 5, BOR_EN set and RDP 0xAA.
    v.borLevel = (words.userWord >> kBorLevShift) & kBorLevMask;
    v.borEnabled = words.userWord & kBorEnBit;
    v.rdp = words.userWord & kRdpMask;
    v.sdkStart = words.sdkWord & kOptionSdkMask;
    v.sdkEnd = (words.sdkWord >> kSdkEndShift) & kOptionSdkMask;
    v.wrp = words.wrpWord & model.wrpDecodeMask;
    return v;
}

OptionWordSet encodeOptionWords(const ChipModel &model, const OptionValues &v)
{
    // The words start at zero and bits are only ORed in, so a named flag that is not editable goes
    // out as 0 even when its value is true.
    OptionWordSet words;
    for (int i = 0; i < 4; ++i) {
        if (v.flags[size_t(i)] && optionFlagEdited(model, i))
            words.userWord |= flagBit(i);
    }
    words.userWord |= (v.borLevel & kBorLevMask) << kBorLevShift;
    words.userWord |= v.borEnabled ? kBorEnBit : 0;
    words.userWord |= v.rdp & kRdpMask;
    // A start of 3 and an end of 10 give 0x0A03.
    words.sdkWord = (v.sdkStart & kOptionSdkMask) | (v.sdkEnd & kOptionSdkMask) << kSdkEndShift;
    // Bits from wrpEdited upwards are cut off first, then the fixed ones are added: with wrpEdited
    // at 16 the mask is 0xFFFF. The count must stay below 32 for the shift to be defined.
    words.wrpWord = (v.wrp & ((1u << model.wrpEdited) - 1)) | model.wrpFixedOnes;
    return words;
}

OptionValues optionValuesOf(const ChipModel &model, const OptionByteFields &fields, const OptionByteWords &words)
{
    // For word models the raw words are the source, even where decoded members are kept beside
    // them.
    if (model.optionRecord == OptionRecordKind::Words)
        return decodeOptionWords(model, words.wordSet(model.optionWordSet));
    // A copy, because flagByName hands out a writable pointer and the argument is const.
    OptionByteFields f = fields;
    OptionValues v;
    for (int i = 0; i < 4; ++i) {
        const quint8 *flag = flagByName(f, model.optionFlags[i]);
        v.flags[size_t(i)] = flag && *flag;
    }
    v.borLevel = f.BOR_LEV;
    v.borEnabled = f.BOR_EN != 0;
    v.rdp = f.RDP;
    v.sdkStart = f.SDK_START;
    v.sdkEnd = f.SDK_END;
    v.wrp = f.WRP;
    return v;
}

void storeOptionValues(const ChipModel &model, const OptionValues &values, OptionByteFields &fields,
                       OptionByteWords &words)
{
    if (model.optionRecord == OptionRecordKind::Fields) {
        fields = fieldsOf(model, values);
        return;
    }
    OptionWordSet &set = words.wordSet(model.optionWordSet);
    set = encodeOptionWords(model, values);
    if (model.optionWordsDecoded) {
        // The decoded WRP comes from the composed word, so it shows the model's fixed ones and not
        // just what the caller passed.
        OptionValues stored = values;
        stored.wrp = set.wrpWord;
        putDecoded(model, stored, words);
    }
}

void decodeOptionArea(const ChipModel &model, const QByteArray &area, OptionByteFields &fields,
                      OptionByteWords &words)
{
    // The area must be 16 bytes long, as the WRP word takes bytes 12 to 15.
    const OptionWordSet read{wordAt(area, kUserWord), wordAt(area, kSdkWord), wordAt(area, kWrpWord)};
    const OptionValues values = decodeOptionWords(model, read);
    if (model.optionRecord == OptionRecordKind::Fields) {
        fields = fieldsOf(model, values);
        return;
    }
    // Word models keep the words exactly as read.
    words.wordSet(model.optionWordSet) = read;
    if (model.optionWordsDecoded)
        putDecoded(model, values, words);
}

QByteArray encodeOptionArea(const ChipModel &model, const OptionByteFields &fields,
                            const OptionByteWords &words)
{
    // Word models go out as the editor composed them; field models are composed here.
    const OptionWordSet set = model.optionRecord == OptionRecordKind::Words
                                  ? words.wordSet(model.optionWordSet)
                                  : encodeOptionWords(model, optionValuesOf(model, fields, words));
    // Zero filled because bytes 8 to 11 are not put below and go out as 0.
    QByteArray area(kOptionAreaSize, '\0');
    putWord(area, kUserWord, set.userWord);
    putWord(area, kSdkWord, set.sdkWord);
    putWord(area, kWrpWord, set.wrpWord);
    return area;
}
