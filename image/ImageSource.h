#pragma once

#include <QByteArray>
#include "base/Tr.h"
#include <QString>
#include <vector>

class QIODevice;

// Consecutive addresses that a firmware file gives bytes for. 64-bit, so that
// the end of a run never wraps however large a file claims to be.
struct ByteRun {
    quint64 address = 0;
    quint64 length = 0;
    quint64 end() const { return address + length; }
    bool operator==(const ByteRun &other) const { return address == other.address && length == other.length; }
};

// Where an image goes: its first address, its size and the runs of bytes the
// file really gives, in address order and never overlapping.
struct ImageLayout {
    quint32 start = 0;
    quint64 size = 0;
    std::vector<ByteRun> runs;
};

// A firmware file as the download sees it: one write loop and one verify loop
// serve HEX and BIN alike.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    virtual const ImageLayout &layout() const = 0;
    // `length` bytes from `address`; addresses the file gives nothing for
    // (between HEX records, or the rest of a BIN file's last word) read as 0xFF.
    virtual bool read(quint32 address, int length, QByteArray &bytes, QString &error) = 0;
};

// Raw binary: every byte of the file from the given start on, streamed from the file.
class BinImageSource : public ImageSource {
public:
    BinImageSource(QIODevice &file, quint32 start);
    const ImageLayout &layout() const override { return image; }
    bool read(quint32 address, int length, QByteArray &bytes, QString &error) override;

private:
    QIODevice &file;
    ImageLayout image;
};

// An image with a few bytes of a board's own put in (its serial number): the
// base image's runs and bytes, and the extra bytes at their address, which
// must lie outside the base's bytes. Between them everything reads as 0xFF.
class OverlayImageSource : public ImageSource {
public:
    OverlayImageSource(ImageSource &base, quint32 address, const QByteArray &bytes);
    const ImageLayout &layout() const override { return image; }
    bool read(quint32 address, int length, QByteArray &bytes, QString &error) override;

private:
    ImageSource &base;
    quint32 at;
    QByteArray extra;
    ImageLayout image;
};

// Bytes placed at the addresses a file gives and held in memory: HEX,
// S-record and ELF files. The image starts at the lowest data address
// rounded down to a word and ends with the word of the highest; the
// program's entry stays the lowest data address.
class PlacedImageSource : public ImageSource {
public:
    explicit PlacedImageSource(QIODevice &file) : file(file) {}
    const ImageLayout &layout() const override { return image; }
    bool read(quint32 address, int length, QByteArray &bytes, QString &error) override;
    quint32 entry() const { return lowestAddress; }
    // Validates the file and, when its span is at most maxSpan bytes, holds its
    // bytes; a larger span is left unread for the range checks to refuse.
    virtual bool load(quint64 maxSpan, QString &error) = 0;

protected:
    // The span from the word of `lowest` to the word of the byte before
    // `highestEnd` (nothing when highestEnd is 0). When it is at most maxSpan
    // bytes it is held and true is returned; a larger span is left unread,
    // standing in for the runs for the range checks to refuse.
    bool hold(quint64 lowest, quint64 highestEnd, quint64 maxSpan);
    // False when a byte of `data` was given before, or lies outside the span.
    bool place(quint64 address, const QByteArray &data, bool &overlap);
    // The runs of given bytes, once every chunk is placed.
    void findRuns();
    // Places every record a line-based reader yields, then finds the runs. A
    // byte given by two records fails with the line of the second.
    template <class Reader>
    bool placeRecords(Reader &reader, QString &error)
    {
        quint32 address = 0;
        QByteArray data;
        while (reader.next(address, data)) {
            bool overlap = false;
            if (!place(address, data, overlap)) {
                error = (overlap ? Tr::tr("数据行地址重复，行号：%1") : Tr::tr("数据行地址错误，行号：%1"))
                            .arg(reader.lineNumber());
                return false;
            }
        }
        findRuns();
        return true;
    }

    QIODevice &file;
    ImageLayout image;
    quint32 lowestAddress = 0;

private:
    bool held = false;
    QByteArray bytes;
    std::vector<bool> given;
};

// Intel HEX, placed by the addresses of its records.
class HexImageSource : public PlacedImageSource {
public:
    using PlacedImageSource::PlacedImageSource;
    bool load(quint64 maxSpan, QString &error) override;
};
