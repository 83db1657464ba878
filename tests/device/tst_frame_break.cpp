#include "device/protocol/CommandCodes.h"
#include "sim/VirtualChip.h"
#include "sim/VirtualModels.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const QByteArray &a)
{
    return Bytes(a.begin(), a.end());
}

// A second bootloader, written apart from the virtual chip and from the tool:
// it waits for ever for the rest of a frame, takes any address, reads the
// erase count as two bytes as the ROM of the family's larger parts does, and
// only notes whether a frame would have been carried out (its checksum or
// complement right).
class StandIn {
public:
    enum class State { Sync, Command, Complement, Address, Length, Data, Erase };

    void feed(uint8_t b)
    {
        switch (state) {
        case State::Sync:
            if (b == 0x7F)
                state = State::Command;
            return;
        case State::Command:
            command = b;
            state = State::Complement;
            return;
        case State::Complement:
            if (b != uint8_t(command ^ 0xFF)) {
                state = State::Command;
                return;
            }
            frame.clear();
            state = command == 0x44                                      ? State::Erase
                    : command == 0x11 || command == 0x31 || command == 0x21 ? State::Address
                                                                            : State::Command;
            return;
        default:
            frame.push_back(b);
            if (frame.size() == expected())
                complete();
        }
    }
    void feed(const Bytes &bytes)
    {
        for (uint8_t b : bytes)
            feed(b);
    }

    State state = State::Sync;
    int command = 0;
    // Frames whose check passed after the setup: what a real chip would carry out.
    int carriedOut = 0;
    bool counting = false;

private:
    size_t expected() const
    {
        switch (state) {
        case State::Address: return 5;
        case State::Length: return 2;
        case State::Data: return frame.empty() ? 1 : size_t(frame[0]) + 3;
        case State::Erase:
            if (frame.size() < 2)
                return 2;
            if (frame[0] == 0xFF)
                return 3;
            return 2 + 2 * ((size_t(frame[0]) << 8 | frame[1]) + 1) + 1;
        default: return 0;
        }
    }
    uint8_t xorOf(size_t n) const
    {
        uint8_t x = 0;
        for (size_t i = 0; i < n; ++i)
            x ^= frame[i];
        return x;
    }
    void complete()
    {
        bool passed = false;
        State next = State::Command;
        switch (state) {
        case State::Address:
            passed = xorOf(4) == frame[4];
            if (passed && command != 0x21)
                next = command == 0x11 ? State::Length : State::Data;
            break;
        case State::Length: passed = frame[1] == uint8_t(frame[0] ^ 0xFF); break;
        default: passed = xorOf(frame.size() - 1) == frame.back(); break;
        }
        if (counting && passed)
            ++carriedOut;
        frame.clear();
        state = next;
    }
    Bytes frame;
};

// Where a chip may sit when the tool lets go of it or comes back to it.
struct Pending {
    const char *name;
    bool synchronised;
    int command = -1;       // the command pair sent, or -1
    qint64 address = -1;    // the address frame sent after it, or -1
};

const Pending kPending[] = {
    {"waiting for its 0x7F", false},
    {"waiting for a command", true},
    {"Read Memory, waiting for its address", true, 0x11},
    {"Read Memory, waiting for its length (flash)", true, 0x11, 0x08000000},
    {"Read Memory, waiting for its length (SRAM)", true, 0x11, 0x20000100},
    {"Write Memory, waiting for its address", true, 0x31},
    {"Write Memory, waiting for its data (flash)", true, 0x31, 0x08000000},
    {"Write Memory, waiting for its data (SRAM)", true, 0x31, 0x20000100},
    {"Write Memory, waiting for its data (option area)", true, 0x31, 0x40022020},
    {"Go, waiting for its address", true, 0x21},
    {"Extended Erase, waiting for its page list", true, 0x44},
};

Bytes addressFrame(const VirtualModel &model, quint32 address)
{
    Bytes f;
    for (int i = 0; i < 4; ++i)
        f.push_back(uint8_t(address >> (model.bigEndian ? 24 - 8 * i : 8 * i)));
    f.push_back(uint8_t(f[0] ^ f[1] ^ f[2] ^ f[3]));
    return f;
}

Bytes setupOf(const Pending &p, const VirtualModel &model)
{
    Bytes b;
    if (p.synchronised)
        b.push_back(0x7F);
    if (p.command >= 0) {
        b.push_back(uint8_t(p.command));
        b.push_back(uint8_t(p.command ^ 0xFF));
    }
    if (p.address >= 0) {
        const Bytes a = addressFrame(model, quint32(p.address));
        b.insert(b.end(), a.begin(), a.end());
    }
    return b;
}

struct Memory {
    std::vector<uint8_t> flash, sram;
    std::array<uint8_t, 16> options;
    bool operator==(const Memory &o) const { return flash == o.flash && sram == o.sram && options == o.options; }
};

Memory memoryOf(VirtualChip &c)
{
    return {c.flash(), c.sram(), c.optionArea()};
}

class Clock {
public:
    int64_t next() { return now += 1000; }
    int64_t now = 0;
};

Bytes feed(VirtualChip &chip, const Bytes &bytes, Clock &clock)
{
    for (uint8_t b : bytes)
        chip.receive(b, clock.next());
    Bytes out;
    while (chip.hasOutput())
        out.push_back(chip.takeOutput().value);
    return out;
}

} // namespace

// The bytes the tool sends into a chip that may be inside a command, against
// every state such a chip can be in: whatever frame it waits for, they
// complete it so that it fails, nothing is written, and Get ID finds the chip
// in step afterwards.
class TestFrameBreak : public QObject {
    Q_OBJECT

private slots:
    void theBytesThemselves()
    {
        const QByteArray fill = CommandCodes::kFrameBreak;
        QVERIFY(!fill.isEmpty());
        for (int i = 0; i < fill.size(); ++i) {
            QVERIFY2(quint8(fill[i]) != 0x7F && quint8(fill[i]) != 0xFF, "no 0x7F, no 0xFF");
            if (i > 0)
                QVERIFY2(quint8(fill[i]) != quint8(fill[i - 1] ^ 0xFF), "no byte beside its complement");
        }
    }

    void refusedInEveryState_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kPending)); ++i)
            QTest::addRow("%s", kPending[i].name) << i;
    }

    void refusedInEveryState()
    {
        QFETCH(int, index);
        const Pending &pending = kPending[index];
        const Bytes fill = bytesOf(CommandCodes::kFrameBreak);
        for (const char *name : {"VM32C100", "VM32C200", "VM32C300", "VM32D400", "VM32E500"}) {
            VirtualChip::Config config;
            config.model = name;
            VirtualChip chip(config);
            Clock clock;
            const Bytes setup = setupOf(pending, chip.model());
            feed(chip, setup, clock);
            if (pending.command >= 0)
                QVERIFY2(chip.state() == VirtualChip::State::WaitFrame, name);
            const Memory before = memoryOf(chip);

            const Bytes answers = feed(chip, fill, clock);
            QVERIFY2(std::count(answers.begin(), answers.end(), VirtualChip::kAck) == 0, name);
            QVERIFY2(memoryOf(chip) == before, name);
            QVERIFY2(chip.state() != VirtualChip::State::WaitFrame && chip.state() != VirtualChip::State::Running, name);

            // Then as the tool asks: Get ID, and after a lone NACK its second
            // byte's complement and Get ID again.
            if (pending.synchronised) {
                Bytes reply = feed(chip, {0x02, 0xFD}, clock);
                if (reply == Bytes{VirtualChip::kNack}) {
                    QCOMPARE(feed(chip, {0x02}, clock), Bytes{VirtualChip::kNack});
                    reply = feed(chip, {0x02, 0xFD}, clock);
                }
                QVERIFY2(reply.size() == 5 && reply.front() == VirtualChip::kAck, name);
                QVERIFY2(memoryOf(chip) == before, name);
            }

            StandIn standIn;
            standIn.feed(setup);
            standIn.counting = true;
            standIn.feed(fill);
            QVERIFY2(standIn.carriedOut == 0, name);
            QVERIFY2(standIn.state == StandIn::State::Command || standIn.state == StandIn::State::Complement
                         || standIn.state == StandIn::State::Sync,
                     name);
        }
    }

    // A command byte the chip took alone (a pair cut in two, a stray 0x7F):
    // the completion pairs with it into no command the chip carries out.
    void loneCommandByte()
    {
        const Bytes fill = bytesOf(CommandCodes::kFrameBreak);
        for (int lone = 0; lone < 256; ++lone) {
            VirtualChip::Config config;
            VirtualChip chip(config);
            Clock clock;
            feed(chip, {0x7F, uint8_t(lone)}, clock);
            const Memory before = memoryOf(chip);
            const Bytes answers = feed(chip, fill, clock);
            QVERIFY2(std::count(answers.begin(), answers.end(), VirtualChip::kAck) == 0, qPrintable(QString::number(lone, 16)));
            QVERIFY(memoryOf(chip) == before);
            QVERIFY(chip.state() != VirtualChip::State::WaitFrame);

            StandIn standIn;
            standIn.feed({0x7F, uint8_t(lone)});
            standIn.counting = true;
            standIn.feed(fill);
            QCOMPARE(standIn.carriedOut, 0);
            QVERIFY(standIn.state == StandIn::State::Command || standIn.state == StandIn::State::Complement);
        }
    }
};

QTEST_GUILESS_MAIN(TestFrameBreak)
#include "tst_frame_break.moc"
