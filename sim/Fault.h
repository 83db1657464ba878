#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A misbehaviour the virtual chip is told to show, for tests of the tool's
// error paths. Reply faults hit one step of the n-th occurrence of a command;
// unplug faults cut the link after some bytes or some time.
struct Fault {
    enum class Kind {
        Nack,     // answer the step with NACK instead of its reply
        Silence,  // from that step on, answer nothing until reset
        Truncate, // send only the first keep bytes of the step's reply
        ResetInReply, // send the first keep bytes of the step's reply, then reset (a reset pressed mid-reply)
        Garble,   // flip the bits of the step's reply
        Delay,    // hold the step's reply `count` ms longer
        UnplugAfterBytes, // the link goes away once `count` bytes have been received
        UnplugAfterMs,    // the link goes away `count` ms after the first byte
        UnplugInCommand,  // the link goes away once `keep` bytes of the n-th `command` have come in
        IgnoreSync,       // the first `count` synchronisation bytes go unanswered
        SyncReply,        // the first `count` synchronisation bytes are answered with `value`
    };

    Kind kind = Kind::Nack;
    int command = -1;    // command code, -1 for any
    int occurrence = 1;  // 1 = first time the command is seen (counted since start)
    int step = 1;        // 1 = command byte, 2 = second frame, 3 = third frame
    int keep = 0;        // Truncate: bytes of the reply kept
    long long count = 0; // Unplug: bytes or milliseconds; sync faults: how many; Delay: ms
    int value = 0;       // SyncReply: the byte sent instead of ACK

    static Fault nack(int command, int occurrence, int step);
    static Fault silence(int command, int occurrence, int step);
    static Fault truncate(int command, int occurrence, int step, int keep);
    static Fault resetInReply(int command, int occurrence, int step, int keep);
    static Fault garble(int command, int occurrence, int step);
    static Fault delay(int command, int occurrence, int step, long long ms);
    static Fault unplugAfterBytes(long long bytes);
    static Fault unplugAfterMs(long long ms);
    static Fault unplugInCommand(int command, int occurrence, int bytes);
    static Fault ignoreSync(long long count);
    static Fault syncReply(long long count, int value);

    // "nack:CMD:N:STEP", "silence:CMD:N:STEP", "truncate:CMD:N:STEP:KEEP", "reset:CMD:N:STEP:KEEP",
    // "garble:CMD:N:STEP", "delay:CMD:N:STEP:MS", "unplug-bytes:COUNT", "unplug-in:CMD:N:BYTES", "unplug-ms:COUNT", "ignore-sync:COUNT",
    // "sync-reply:COUNT:BYTE"; numbers in C syntax.
    static std::optional<Fault> parse(const std::string &text);
};
