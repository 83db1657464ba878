/*
 * Checks that a serial number fits in flash beside the image, then carries one board's number
 * through take, gate and settle. The configured SerialSource does the work when set, otherwise the
 * counter file does. Each take() builds a new Gate, which the closure from gate() shares, so that
 * closure stays usable after this object is gone and sent() can read its atomic flag from another
 * thread.
 */
#include "production/BoardSerial.h"
#include "production/SerialCounter.h"
#include "device/protocol/ChipCatalogue.h"

#include <algorithm>
#include <atomic>

SerialPlaceFault serialPlaceFault(quint32 address, int width, quint64 flashEnd, const std::vector<ByteRun> &imageRuns)
{
    SerialPlaceFault fault;
    // Widened to 64 bits first, so an address near the top of the 32-bit range cannot wrap past
    // the check against flashEnd.
    const quint64 end = quint64(address) + quint64(width);
    if (address < kFlashBase || end > flashEnd) {
        fault.kind = SerialPlaceFault::Kind::OutsideFlash;
        return fault;
    }
    for (const ByteRun &run : imageRuns) {
        if (run.address < end && address < run.end()) {
            fault.kind = SerialPlaceFault::Kind::OverImage;
            fault.imageAt = quint32(std::max<quint64>(run.address, address));
            return fault;
        }
    }
    return fault;
}

struct BoardSerial::Gate {
    QString file;
    std::shared_ptr<SerialSource> source;
    quint64 number = 0;
    std::atomic<bool> sent{false};
};

BoardSerial::BoardSerial(const SerialSettings &settings) : settings(settings) {}

BoardSerial::~BoardSerial()
{
    QString ignored;
    settle(ignored);
}

bool BoardSerial::take(QString &error)
{
    if (held && !settle(error))
        return false;
    const bool ok = settings.source ? settings.source->take(settings.form.largest(), taken, error)
                                    : SerialCounter::take(settings.file, settings.form.largest(), taken, error);
    if (!ok)
        return false;
    held = true;
    state = std::make_shared<Gate>();
    state->file = settings.file;
    state->source = settings.source;
    state->number = taken;
    return true;
}

std::function<bool(QString &)> BoardSerial::gate() const
{
    const std::shared_ptr<Gate> gate = state;
    return [gate](QString &why) {
        if (!gate)
            return false;
        gate->sent = gate->source ? gate->source->markSent(why) : SerialCounter::markSent(gate->file, gate->number, why);
        return gate->sent.load();
    };
}

bool BoardSerial::sent() const
{
    return state && state->sent;
}

bool BoardSerial::settle(QString &error)
{
    if (!held)
        return true;
    // Cleared before the call, so a settle that fails is not tried again by the next take() or by
    // the destructor.
    held = false;
    return settings.source ? settings.source->settle(error) : SerialCounter::settle(settings.file, taken, error);
}
