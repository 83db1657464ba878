#pragma once

#include "image/ImageSource.h"
#include "production/SerialNumber.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// A lot's numbers from elsewhere than a counter file (the line's database):
// the same three steps.
class SerialSource {
public:
    virtual ~SerialSource() = default;
    virtual bool take(quint64 largest, quint64 &number, QString &error) = 0;
    // Just before the number's block: false stops the board before it.
    virtual bool markSent(QString &error) = 0;
    // The board is done: a number never sent goes back.
    virtual bool settle(QString &error) = 0;
};

// Where a lot's serial numbers go and which counter gives them.
struct SerialSettings {
    quint32 address = 0;
    SerialNumberForm form;
    QString file; // the counter file
    std::shared_ptr<SerialSource> source; // when set, it gives them instead
};

// Why a serial number cannot go where it is asked for.
struct SerialPlaceFault {
    enum class Kind { None, OutsideFlash, OverImage } kind = Kind::None;
    quint32 imageAt = 0; // OverImage: the first address the number shares with the image
};
// In flash (below `flashEnd`) and clear of the image's own bytes: a number
// over the firmware would break it on every board.
SerialPlaceFault serialPlaceFault(quint32 address, int width, quint64 flashEnd, const std::vector<ByteRun> &imageRuns);

// The serial number of one board: taken from the counter before its
// download, marked sent just before the block that carries it goes out
// (from then on it may be on the board and is never another's), and
// settled after: used up once sent, given back when it never left the host.
// The same piece for every front end and every board.
class BoardSerial {
public:
    explicit BoardSerial(const SerialSettings &settings);
    ~BoardSerial();
    BoardSerial(const BoardSerial &) = delete;
    BoardSerial &operator=(const BoardSerial &) = delete;

    // The counter's next number for this board; false with the reason.
    bool take(QString &error);
    quint64 number() const { return taken; }
    // The number's bytes as they go into flash.
    QByteArray bytes() const { return settings.form.bytesOf(taken); }
    // For the download's gate before the number's block; it may run on
    // another thread than the one that took the number.
    std::function<bool(QString &)> gate() const;
    // The gate let the number out: it may be on the board.
    bool sent() const;
    // Used up when sent, given back when not; once. False with the reason.
    bool settle(QString &error);

private:
    struct Gate;
    SerialSettings settings;
    quint64 taken = 0;
    bool held = false;
    std::shared_ptr<Gate> state;
};
