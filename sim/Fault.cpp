/*
 * Builds the fault descriptions that the virtual chip acts out, either directly through the
 * factories or from one line of text through parse. Each factory starts from a default Fault and
 * sets just the fields its kind uses, so the rest keep the defaults in the header. The reply
 * faults share command, occurrence and step, and so are built on top of nack with the kind
 * replaced. parse splits the text at colons, turns what follows the first word into numbers and
 * hands them to the matching factory; text it does not accept gives nullopt.
 */
#include "sim/Fault.h"

#include <cstdlib>
#include <sstream>
#include <vector>

Fault Fault::nack(int command, int occurrence, int step)
{
    Fault f;
    f.kind = Kind::Nack;
    f.command = command;
    f.occurrence = occurrence;
    f.step = step;
    return f;
}

Fault Fault::silence(int command, int occurrence, int step)
{
    Fault f = nack(command, occurrence, step);
    f.kind = Kind::Silence;
    return f;
}

Fault Fault::truncate(int command, int occurrence, int step, int keep)
{
    Fault f = nack(command, occurrence, step);
    f.kind = Kind::Truncate;
    f.keep = keep;
    return f;
}

Fault Fault::resetInReply(int command, int occurrence, int step, int keep)
{
    Fault f = truncate(command, occurrence, step, keep);
    f.kind = Kind::ResetInReply;
    return f;
}

Fault Fault::garble(int command, int occurrence, int step)
{
    Fault f = nack(command, occurrence, step);
    f.kind = Kind::Garble;
    return f;
}

Fault Fault::delay(int command, int occurrence, int step, long long ms)
{
    Fault f = nack(command, occurrence, step);
    f.kind = Kind::Delay;
    f.count = ms;
    return f;
}

Fault Fault::unplugAfterBytes(long long bytes)
{
    Fault f;
    f.kind = Kind::UnplugAfterBytes;
    f.count = bytes;
    return f;
}

Fault Fault::unplugAfterMs(long long ms)
{
    Fault f;
    f.kind = Kind::UnplugAfterMs;
    f.count = ms;
    return f;
}

// The byte count travels in keep, and step stays at its default of 1.
Fault Fault::unplugInCommand(int command, int occurrence, int bytes)
{
    Fault f;
    f.kind = Kind::UnplugInCommand;
    f.command = command;
    f.occurrence = occurrence;
    f.keep = bytes;
    return f;
}

Fault Fault::ignoreSync(long long count)
{
    Fault f;
    f.kind = Kind::IgnoreSync;
    f.count = count;
    return f;
}

Fault Fault::syncReply(long long count, int value)
{
    Fault f;
    f.kind = Kind::SyncReply;
    f.count = count;
    // Keeps the value to one byte for direct callers, so 0x179 becomes 0x79; parse refuses
    // anything above 0xFF beforehand.
    f.value = value & 0xFF;
    return f;
}

std::optional<Fault> Fault::parse(const std::string &text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ':');)
        parts.push_back(part);
    if (parts.empty())
        return std::nullopt;
    std::vector<long long> numbers;
    for (size_t i = 1; i < parts.size(); ++i) {
        char *end = nullptr;
        // Base 0 takes C prefixes: 0x31 is 49 and 010 is 8.
        const long long value = std::strtoll(parts[i].c_str(), &end, 0);
        // An empty field needs its own test, since strtoll would read it as 0 with end on the
        // terminator. Refusing negatives means text cannot ask for command -1, any command.
        if (parts[i].empty() || *end != '\0' || value < 0)
            return std::nullopt;
        numbers.push_back(value);
    }
    const std::string &kind = parts[0];
    if (kind == "unplug-bytes" && numbers.size() == 1)
        return unplugAfterBytes(numbers[0]);
    if (kind == "unplug-ms" && numbers.size() == 1)
        return unplugAfterMs(numbers[0]);
    if (kind == "ignore-sync" && numbers.size() == 1)
        return ignoreSync(numbers[0]);
    if (kind == "sync-reply" && numbers.size() == 2 && numbers[1] <= 0xFF)
        return syncReply(numbers[0], int(numbers[1]));
    // The kinds left all begin with a command and two numbers counted from 1.
    if (numbers.size() < 3 || numbers[1] < 1 || numbers[2] < 1)
        return std::nullopt;
    const int cmd = int(numbers[0]), n = int(numbers[1]), step = int(numbers[2]);
    if (kind == "nack" && numbers.size() == 3)
        return nack(cmd, n, step);
    if (kind == "silence" && numbers.size() == 3)
        return silence(cmd, n, step);
    if (kind == "garble" && numbers.size() == 3)
        return garble(cmd, n, step);
    if (kind == "truncate" && numbers.size() == 4)
        return truncate(cmd, n, step, int(numbers[3]));
    if (kind == "reset" && numbers.size() == 4)
        return resetInReply(cmd, n, step, int(numbers[3]));
    // The third number is a byte count here, not a step.
    if (kind == "unplug-in" && numbers.size() == 3)
        return unplugInCommand(cmd, n, step);
    if (kind == "delay" && numbers.size() == 4)
        return delay(cmd, n, step, numbers[3]);
    return std::nullopt;
}
