#pragma once

#include <QByteArray>
#include <QList>

// The telnet layer of a serial port served over the network (RFC 854 and the
// COM-PORT-OPTION of RFC 2217): 0xFF doubled in what goes out; commands,
// option negotiation and subnegotiations taken out of what comes in. Pure
// bytes in and out, so that it can be fed anything.
class TelnetCodec {
public:
    static constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                                   kSe = 240;
    static constexpr unsigned char kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;
    // COM-PORT-OPTION commands (the server answers each with the command + 100).
    static constexpr unsigned char kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4,
                                   kSetControl = 5;
    // SET-CONTROL values.
    static constexpr unsigned char kNoFlowControl = 1, kDtrOn = 8, kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;
    // A subnegotiation longer than this is no COM-PORT answer: cut, not grown.
    static constexpr int kMaxSubnegotiation = 64;

    // What the client offers when the connection opens: binary both ways,
    // no go-aheads, and the COM-PORT-OPTION.
    static QByteArray greeting();
    // Data as it goes on the wire: every 0xFF doubled.
    static QByteArray escape(const QByteArray &data);
    // One COM-PORT-OPTION command with its value.
    static QByteArray comPortCommand(unsigned char command, const QByteArray &value);

    struct Answer {
        unsigned char command = 0; // as the server sent it (client command + 100)
        QByteArray value;
    };

    // Takes received bytes; returns the data among them. Negotiation answers
    // queue for takeReplies(); COM-PORT answers for takeAnswers().
    QByteArray feed(const QByteArray &bytes);
    QByteArray takeReplies();
    QList<Answer> takeAnswers();
    // The server agreed to (DO) or refused (DONT) the COM-PORT-OPTION.
    bool comPortAgreed() const { return comPortDo; }
    bool comPortRefused() const { return comPortDont; }

private:
    enum class State { Data, Iac, Verb, Sub, SubIac };
    void negotiate(unsigned char verb, unsigned char option);
    void endSubnegotiation();

    State state = State::Data;
    unsigned char verb = 0;
    QByteArray sub;
    bool subTooLong = false;
    QByteArray replies;
    QList<Answer> answers;
    bool comPortDo = false;
    bool comPortDont = false;
};
