#pragma once

#include "image/ImageFormat.h"
#include "image/ImageSource.h"

#include <QFile>
#include <QString>
#include <memory>
#include <vector>

// One file of several written as one image: its format, and its address
// when it is raw bytes.
struct ImageFilePart {
    QString path;
    ImageFormat format = ImageFormat::Bin;
    quint32 start = 0;
};

// Several files as one image: each file's bytes at their own addresses,
// which never overlap; between them everything reads as 0xFF. Go jumps to
// the lowest entry of the files. One plan, one erase and one verify serve
// them all.
class CombinedImageSource : public ImageSource {
public:
    // A part, read from its open file (which outlives this image); false
    // with the reader's reason.
    bool add(QIODevice &file, const ImageFilePart &part, quint64 maxSpan, QString &error);
    // Once every part is in: false when two parts (or one with itself) give
    // the same byte, with its address and the two parts in the order added.
    struct Overlap {
        quint64 at = 0;
        size_t first = 0, second = 0;
    };
    bool close(Overlap &overlap);

    // The i-th part as its own image, in the order added.
    ImageSource &part(size_t i) { return *parts[i]; }

    const ImageLayout &layout() const override { return image; }
    bool read(quint32 address, int length, QByteArray &bytes, QString &error) override;
    quint32 entry() const { return lowestEntry; }

private:
    std::vector<std::unique_ptr<ImageSource>> parts;
    ImageLayout image;
    quint32 lowestEntry = 0;
};

// The files of one download, open while their image is read: one file as
// its format reads, or several as one combined image.
struct ImageFiles {
    std::vector<std::unique_ptr<QFile>> files;
    std::unique_ptr<ImageSource> source;
    quint32 entry = 0;
    // Set when a file would not open (`error` is then the system's text);
    // otherwise `error` is the reader's reason.
    QString unreadable;

    bool open(const std::vector<ImageFilePart> &parts, bool combine, quint64 maxSpan, QString &error);
};
