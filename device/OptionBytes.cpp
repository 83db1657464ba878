/*
 * Translates between the 16-byte option area and the record kept for the model, with the same
 * offsets and shifts in both directions. The model's row chooses the record kind and names the
 * flag behind each of four user word bits. Field records are rebuilt from their members on
 * encoding, while word records go out from their raw words, so a change to a decoded member of
 * OptionByteWords alone never reaches the area.
 */
#include "device/OptionBytes.h"

#include "device/ChipCatalogue.h"

#include <cstring>

namespace {

const int kUserWord = 0;
const int kSdkWord = 4;
const int kWrpWord = 12;
const quint32 kRdpMask = 0xFF;
const quint32 kBorEnBit = 1u << 8;
const int kBorLevShift = 9;
const quint32 kBorLevMask = 0x7;
const quint32 kSdkMask = 0x1F;
const int kSdkEndShift = 8;

// The area must reach offset + 3. The quint8 cast keeps a byte of 0x80 or more from sign-extending
// over the higher bytes.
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
    // Flags 0 to 3 take bits 15 down to 12, just above BOR_LEV in bits 9 to 11.
    return 1u << (15 - i);
}

template <class Record>
quint8 *flagByName(Record &r, const char *name)
{
    // A model may leave a flag slot unnamed, and strcmp must not get a null pointer.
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

template <class Record>
void decodeFlags(const ChipModel &model, quint32 user, Record &r)
{
    for (int i = 0; i < 4; ++i) {
        if (quint8 *flag = flagByName(r, model.optionFlags[i]))
            *flag = (user & flagBit(i)) ? 1 : 0;
    }
}

} // namespace

quint8 *optionFlag(OptionByteFields &fields, const char *name)
{
    return flagByName(fields, name);
}

quint8 *optionFlag(OptionByteWords &words, const char *name)
{
    return flagByName(words, name);
}

void decodeOptionArea(const ChipModel &model, const QByteArray &area, OptionByteFields &fields,
                      OptionByteWords &words)
{
    const quint32 user = wordAt(area, kUserWord);
    const quint32 sdk = wordAt(area, kSdkWord);
    const quint32 wrp = wordAt(area, kWrpWord);
    if (model.optionRecord == OptionRecordKind::Fields) {
        // Starting from a fresh record leaves flags the model does not name at 0, not at an
        // earlier value.
        OptionByteFields f;
        decodeFlags(model, user, f);
        // A user word of 0x0BAA gives BOR_LEV 5, BOR_EN 1 and RDP 0xAA.
        f.BOR_LEV = quint8((user >> kBorLevShift) & kBorLevMask);
        f.BOR_EN = (user & kBorEnBit) ? 1 : 0;
        f.RDP = quint8(user & kRdpMask);
        f.SDK_START = quint8(sdk & kSdkMask);
        f.SDK_END = quint8((sdk >> kSdkEndShift) & kSdkMask);
        f.WRP = quint16(wrp & model.wrpDecodeMask);
        fields = f;
        return;
    }
    words.wordSet(model.optionWordSet) = {user, sdk, wrp};
    if (model.optionWordsDecoded) {
        decodeFlags(model, user, words);
        words.BOR_LEV = (user >> kBorLevShift) & kBorLevMask;
        words.BOR_EN = (user & kBorEnBit) ? 1 : 0;
        words.RDP = user & kRdpMask;
        words.SDK_START = sdk & kSdkMask;
        words.SDK_END = (sdk >> kSdkEndShift) & kSdkMask;
        words.WRP = wrp & model.wrpDecodeMask;
    }
}

QByteArray encodeOptionArea(const ChipModel &model, const OptionByteFields &fields,
                            const OptionByteWords &words)
{
    // Bytes that nothing below sets, such as the unused word at offset 8, go out as zero.
    QByteArray area(kOptionAreaSize, '\0');
    if (model.optionRecord == OptionRecordKind::Words) {
        // The editor composed these words; they go out as they are.
        const OptionWordSet &set = words.wordSet(model.optionWordSet);
        putWord(area, kUserWord, set.userWord);
        putWord(area, kSdkWord, set.sdkWord);
        putWord(area, kWrpWord, set.wrpWord);
        return area;
    }
    // A copy, since flagByName returns a pointer to non-const.
    OptionByteFields f = fields;
    quint32 user = 0;
    for (int i = 0; i < 4; ++i) {
        const quint8 *flag = flagByName(f, model.optionFlags[i]);
        // A flag outside optionFlagsEdited goes out as 0 even when the record has it set.
        if (flag && *flag && (model.optionFlagsEdited & flagBit(i)))
            user |= flagBit(i);
    }
    user |= (quint32(f.BOR_LEV) & kBorLevMask) << kBorLevShift;
    user |= f.BOR_EN ? kBorEnBit : 0;
    user |= f.RDP;
    putWord(area, kUserWord, user);
    area[kSdkWord] = char(f.SDK_START & kSdkMask);
    area[kSdkWord + 1] = char(f.SDK_END & kSdkMask);
    // wrpEdited is a count of low bits and must stay below 32: 4 keeps the mask 0xF.
    putWord(area, kWrpWord, f.WRP & ((1u << model.wrpEdited) - 1));
    return area;
}
