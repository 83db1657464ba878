#pragma once

#include "device/jobs/JobRequests.h"
#include "device/protocol/ChipIdentity.h"

#include <QObject>

class ConnectionPanel;
class DeviceControler;
class LogPane;
class QPushButton;
class SerialPortWorkThread;

// The 连接/断开 button: it asks the work thread for the connect the panel
// makes, or for the disconnect, and shows the answer on itself and in the
// panel. A chip lost on its own is told apart from one whose going was expected.
class ConnectButton : public QObject {
    Q_OBJECT
public:
    ConnectButton(QPushButton *button, ConnectionPanel &panel, LogPane &log, SerialPortWorkThread &work,
                  DeviceControler &controller, QObject *owner);

    // Connects when no chip is connected, else disconnects.
    void toggle();
    // Only the disconnect (closing asks for it); false, with the refusal.
    bool disconnectChip(QString &refusal);
    // The button, and the panel's selectors unless a chip is connected: the
    // model, link, port and rate are the connected chip's until it goes.
    void setEnabled(bool enabled);
    // A deliberate end of the chip's connection: the panel shows no chip.
    void showDisconnected();
    // The chip is about to go (an option write resets it): its loss is no surprise.
    void expectLoss() { lossExpected = true; }
    // The liveness check found the chip gone; true when nobody expected it.
    bool lost(const QString &message);

    // The latest connect asked for (the station's too), and who answered.
    const ConnectRequest &lastRequest() const { return last; }
    void setLastRequest(const ConnectRequest &request) { last = request; }
    const ChipIdentity &identity() const { return chip; }

signals:
    // A chip answered; the button waits for what the window does next.
    void connected();
    // The connect failed, as logged: the window explains it.
    void connectFailed(const JobResult &result);

private:
    void onConnected(const JobResult &result);
    void onDisconnected(const JobResult &result);

    QPushButton *button;
    ConnectionPanel &panel;
    LogPane &log;
    SerialPortWorkThread &work;
    DeviceControler &controller;
    ConnectRequest last;
    ChipIdentity chip;
    bool lossExpected = false;
};
