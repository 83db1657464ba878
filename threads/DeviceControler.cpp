/*
 * Forwards the session's log and progress callbacks as Qt signals, and answers two connection
 * requests from the session's own state.
 */
#include "threads/DeviceControler.h"

#include <QtDebug>

DeviceControler::DeviceControler(QObject *parent) : QObject(parent)
{
    // Debug lines go to qDebug alone and emit no signal.
    session.setLog([this](Session::Level level, const QString &line) {
        if (level == Session::Level::Debug)
            qDebug().noquote() << line;
        else
            emit sigMessage(true, line);
    });
    session.setProgress([this](const Session::Step &step) {
        emit sigUpdateProgress(step.percent);
        emit sigProgressBytes(step.done, step.total);
    });
}

DeviceControler::~DeviceControler() = default;

bool DeviceControler::baudChangedOnSamePort(const ConnectParams &next) const
{
    const ConnectParams &params = session.connectParams();
    // A stored rate of 0 leaves nothing to compare, so the answer is false. After COM3 at 115200,
    // COM3 at 9600 gives true, COM4 at 9600 false.
    return params.baudRate != 0 && next.baudRate != params.baudRate && next.portName == params.portName;
}

bool DeviceControler::disconnectDevice()
{
    session.close();
    // True regardless of how the close went.
    return true;
}
