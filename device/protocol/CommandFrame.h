#pragma once

#include <QByteArray>
#include <QString>

// One request to the bootloader and its reply.
struct CommandFrame {
    QByteArray sendHex;      // bytes to send, as hexadecimal text ("02FD")
    QByteArray received;     // bytes received, raw
    int expectedLength = 0;  // reply length required when checkReply is set
    bool checkReply = false; // test the reply's length and leading ACK
    QString errorText;       // reason of the last failure

    void prepare(const QByteArray &hex, int expected, bool check)
    {
        received.clear();
        errorText.clear();
        sendHex = hex;
        expectedLength = expected;
        checkReply = check;
    }
};
