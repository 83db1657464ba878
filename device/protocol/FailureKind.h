#pragma once

// What a failed job met, set where the failure happened, so that the codes
// and hints follow what was seen rather than the words of a message.
enum class FailureKind {
    None,
    Refused,      // the chip answered a step with NACK
    NoReply,      // not one byte came back
    ShortReply,   // part of a reply came back
    LateReply,    // the reply came, after its deadline
    LostLink,     // the port or adapter went away
    OutOfStep,    // the answers belong to a command begun earlier
    PortOpen,     // the port or USB device would not open
    ControlLines, // DTR/RTS could not be driven
    NoSync,       // no chip answered the synchronisation
    File,         // the firmware file is missing, unreadable or invalid
    Verify,       // the flash differs from the image
    OptionReadback, // the chip reset after an option write and did not give the area back
    GoUnanswered, // Go's address went out and was never answered: the program may run
};

// How often a step whose reply was lost is tried again, unless told otherwise.
inline constexpr int kDefaultLostReplyRetries = 3;
