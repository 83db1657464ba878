#pragma once

#include <QByteArray>
#include <QString>

// The wire under the bootloader protocol. The serial port and USB each
// implement it; the frame exchange does not know which one it talks to.
class Link {
public:
    virtual ~Link() = default;
    // Sends all bytes; on failure errorText says why in the link's own words.
    virtual bool send(const QByteArray &bytes, int timeoutMs, QString &errorText) = 0;
    // Collects the reply: returns once `expected` bytes are in, or when the
    // link's wait for more ends (nothing more within timeoutMs).
    virtual QByteArray receive(int expected, int timeoutMs) = 0;
    virtual void close() = 0;
    // The wire itself went away (the port closed under us, the adapter was
    // unplugged), as opposed to a chip that answered wrongly or not at all.
    virtual bool lost() const = 0;
};
