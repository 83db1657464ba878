#pragma once

#include <QByteArray>

// The bootloader's command bytes, each followed by its complement, as the
// frame exchange sends them (hexadecimal text). Written once, here.
namespace CommandCodes {
// The synchronisation byte and the two answers to every step.
inline constexpr unsigned char kSync = 0x7F;
inline constexpr unsigned char kAck = 0x79;
inline constexpr unsigned char kNack = 0x1F;
// The chip's answer time for one step of a command.
inline constexpr int kStepTimeoutMs = 100;
// How much later than the wire allows an answer to one byte may come: an
// adapter's latency timer and a busy host.
inline constexpr int kLateAnswerMs = 50;

inline const QByteArray kGetId = "02FD";
inline const QByteArray kGetVersion = "01FE";
inline const QByteArray kReadMemory = "11EE";
inline const QByteArray kGo = "21DE";
inline const QByteArray kWriteMemory = "31CE";
inline const QByteArray kExtendedErase = "44BB";
// Extended Erase's special page count for a mass erase, with its checksum.
inline const QByteArray kMassErase = "FFFF00";
// The complement of Get ID's second byte (0xFD), which ends a command that
// took 0xFD for its command byte.
inline const QByteArray kGetIdSecondComplement = "02";
// What brings a chip that may be inside a command back to waiting for one:
// whatever frame it waits for (an address, a read length, a write's data, an
// erase list), these bytes complete it within five with a checksum or a
// complement that fails, so it answers NACK and writes nothing; a chip that
// waits for a command takes them as pairs that are no command, and one that
// waits for its 0x7F as noise. No 0x7F, no 0xFF, no byte beside its complement.
inline const QByteArray kFrameBreak = QByteArray::fromHex("000002020202");
// Get ID's reply: ACK, the byte count N-1 = 1, two product id bytes, ACK;
// Get Version's is as long.
inline constexpr int kIdReplyLength = 5;
} // namespace CommandCodes
