/*
 * Names code addresses by looking them up in a table of functions taken from an ELF file. The text
 * scan finds each "0x" number of exactly eight digits and asks the lookup for its name, copying
 * everything else unchanged. The lookup is a binary search, so the table must be in ascending
 * order of start address, also when it is set directly. A failed load leaves the previous table in
 * place.
 */
#include "terminal/AddressNames.h"
#include "base/Tr.h"

#include <QFile>

#include <algorithm>
#include <cctype>

namespace {

const qint64 kMaxElfSize = 64 * 1024 * 1024;
const int kDigits = 8;

bool isHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

} // namespace

bool AddressNames::load(const QString &elfPath, QString &error)
{
    QFile file(elfPath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = Tr::tr("无法打开文件：") + elfPath;
        return false;
    }
    // Checked before readAll(), which takes the whole file into memory.
    if (file.size() > kMaxElfSize) {
        error = Tr::tr("ELF文件过大：") + elfPath;
        return false;
    }
    std::vector<ElfFunction> list;
    if (!readElfFunctions(file.readAll(), list, error))
        return false;
    functions = std::move(list);
    return true;
}

QString AddressNames::nameOf(quint32 value) const
{
    // Thumb code addresses carry bit 0 (in LR, in a function pointer).
    const quint32 address = value & ~1u;
    // The last function starting at or before the address that spans it;
    // aliases of one start (a size-0 label beside the sized function) are skipped.
    auto it = std::upper_bound(functions.begin(), functions.end(), address,
                               [](quint32 a, const ElfFunction &f) { return a < f.start; });
    while (it != functions.begin()) {
        --it;
        // 64 bits, so that a function reaching the top of the address space does not wrap to a
        // small end.
        const quint64 end = quint64(it->start) + it->size;
        if (address < end) {
            const quint32 offset = address - it->start;
            return offset == 0 ? it->name : QStringLiteral("%1+0x%2").arg(it->name).arg(offset, 0, 16);
        }
        // A size-0 entry ends where it starts and can never match, so the walk goes on to the one
        // before it. A sized function that ends too early means the address lies in a gap.
        if (it->size != 0 && address >= end)
            break;
    }
    return {};
}

QByteArray AddressNames::annotate(const QByteArray &text, int limit) const
{
    if (functions.empty())
        return limit < 0 ? text : text.left(limit);
    // A limit must not exceed the text's size, since the bytes up to it are copied.
    const int end = limit < 0 ? text.size() : limit;
    QByteArray out;
    out.reserve(end + 32);
    int copied = 0;
    for (int i = 0; i + 2 + kDigits <= end; ++i) {
        if (text[i] != '0' || (text[i + 1] != 'x' && text[i + 1] != 'X') || (i > 0 && isWordChar(text[i - 1])))
            continue;
        int digits = 0;
        while (digits < kDigits && isHex(text[i + 2 + digits]))
            ++digits;
        const int after = i + 2 + kDigits;
        // Eight digits and no ninth: a full 32-bit number, not the start of a longer word.
        if (digits != kDigits || (after < text.size() && isWordChar(text[after])))
            continue;
        bool ok = false;
        const quint32 address = text.mid(i + 2, kDigits).toUInt(&ok, 16);
        const QString name = ok ? nameOf(address) : QString();
        if (name.isEmpty())
            continue;
        out.append(text.constData() + copied, after - copied);
        out.append(" <" + name.toUtf8() + '>');
        copied = after;
        // The loop's ++i then continues at the byte right after the number.
        i = after - 1;
    }
    out.append(text.constData() + copied, end - copied);
    return out;
}
