#include "device/link/Telnet.h"

QByteArray TelnetCodec::greeting()
{
    const unsigned char bytes[] = {kIac, kWill, kComPort, kIac, kWill, kBinary, kIac, kDo, kBinary,
                                   kIac, kWill, kSuppressGoAhead, kIac, kDo, kSuppressGoAhead};
    return QByteArray(reinterpret_cast<const char *>(bytes), int(sizeof bytes));
}

QByteArray TelnetCodec::escape(const QByteArray &data)
{
    QByteArray out;
    out.reserve(data.size() + 8);
    for (char c : data) {
        out.append(c);
        if (static_cast<unsigned char>(c) == kIac)
            out.append(c);
    }
    return out;
}

QByteArray TelnetCodec::comPortCommand(unsigned char command, const QByteArray &value)
{
    QByteArray out;
    out.append(char(kIac)).append(char(kSb)).append(char(kComPort)).append(char(command));
    out.append(escape(value));
    out.append(char(kIac)).append(char(kSe));
    return out;
}

QByteArray TelnetCodec::feed(const QByteArray &bytes)
{
    QByteArray data;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (state) {
        case State::Data:
            if (b == kIac)
                state = State::Iac;
            else
                data.append(c);
            break;
        case State::Iac:
            if (b == kIac) {
                data.append(c); // a doubled 0xFF is one data byte
                state = State::Data;
            } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                verb = b;
                state = State::Verb;
            } else if (b == kSb) {
                sub.clear();
                subTooLong = false;
                state = State::Sub;
            } else {
                state = State::Data; // NOP, go-ahead and the like carry nothing for us
            }
            break;
        case State::Verb:
            negotiate(verb, b);
            state = State::Data;
            break;
        case State::Sub:
            if (b == kIac) {
                state = State::SubIac;
            } else if (sub.size() < kMaxSubnegotiation) {
                sub.append(c);
            } else {
                subTooLong = true;
            }
            break;
        case State::SubIac:
            if (b == kSe) {
                endSubnegotiation();
                state = State::Data;
            } else {
                if (b == kIac && sub.size() < kMaxSubnegotiation)
                    sub.append(c); // a doubled 0xFF inside the value
                state = State::Sub;
            }
            break;
        }
    }
    return data;
}

// The client's side of the negotiation: agree to what the link needs,
// refuse the rest, and answer only what changes an option's state.
void TelnetCodec::negotiate(unsigned char requested, unsigned char option)
{
    const auto reply = [this](unsigned char answer, unsigned char o) {
        replies.append(char(kIac)).append(char(answer)).append(char(o));
    };
    switch (requested) {
    case kDo: // the server asks us to enable an option
        if (option == kComPort)
            comPortDo = true; // we offered it: agreed, no answer due
        else if (option != kBinary && option != kSuppressGoAhead)
            reply(kWont, option);
        break;
    case kDont:
        if (option == kComPort)
            comPortDont = true;
        break;
    case kWill: // the server offers an option on its side; binary and no
        // go-ahead we asked for with DO already
        if (option != kBinary && option != kSuppressGoAhead)
            reply(kDont, option);
        break;
    default: // WONT: nothing to answer for options we never enable for it
        break;
    }
}

void TelnetCodec::endSubnegotiation()
{
    if (subTooLong || sub.size() < 2 || static_cast<unsigned char>(sub.at(0)) != kComPort)
        return;
    answers.append({static_cast<unsigned char>(sub.at(1)), sub.mid(2)});
}

QByteArray TelnetCodec::takeReplies()
{
    QByteArray out;
    out.swap(replies);
    return out;
}

QList<TelnetCodec::Answer> TelnetCodec::takeAnswers()
{
    QList<Answer> out;
    out.swap(answers);
    return out;
}
