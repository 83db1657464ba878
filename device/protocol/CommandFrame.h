#pragma once

#include <QByteArray>
#include <QString>

// One request to the bootloader and its reply.
struct CommandFrame {
    QByteArray sendHex;      // bytes to send, as hexadecimal text ("02FD")
    QByteArray received;     // bytes received, raw
    int expectedLength = 0;  // reply length required when checkReply is set
    bool checkReply = false; // test the reply's length and leading ACK
    // Bytes behind the reply are not a wrong reply but what comes after it
    // (a program the Go started, speaking at once); they go to `following`.
    bool othersFollow = false;
    QByteArray following;
    QString errorText;       // reason of the last failure

    void prepare(const QByteArray &hex, int expected, bool check)
    {
        received.clear();
        following.clear();
        othersFollow = false;
        errorText.clear();
        sendHex = hex;
        expectedLength = expected;
        checkReply = check;
    }
};
