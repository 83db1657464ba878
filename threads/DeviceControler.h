#pragma once

#include <functional>

#include "device/link/ConnectParams.h"
#include "device/jobs/JobRequests.h"
#include "device/jobs/TerminalChannel.h"
#include "library/Session.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class Bootloader;
class ControlLines;

// The window's Qt face of one Session: the connection to one chip. Jobs run
// on the work thread while it holds the job claim; each takes its request as
// a value and hands back its JobResult. Every line and progress step goes out
// as a signal.
class DeviceControler : public QObject {
    Q_OBJECT
public:
    explicit DeviceControler(QObject *parent = nullptr);
    ~DeviceControler() override;

    // Link open and chip identified.
    bool isConnected() const { return session.isConnected(); }
    // The identification and model of the latest connect; empty when it failed.
    ChipIdentity identity() const { return session.identity(); }
    QString modelName() const { return session.model(); }
    // The time one byte takes at the latest serial connect's baud rate.
    int singleByteTimeout() const { return session.singleByteTimeout(); }

    // The link parameters of the latest connect that succeeded.
    const ConnectParams &connectParams() const { return session.connectParams(); }
    // The same port now asks for another baud rate than the latest connect
    // used (the chip keeps the rate of its first handshake).
    bool baudChangedOnSamePort(const ConnectParams &next) const;
    // The link of the latest connect is open (closed after a failed connect or a disconnect).
    bool linkOpen() const { return session.isOpen(); }
    // The commands of the connected chip; null when no connect succeeded.
    Bootloader *bootloader() const { return session.bootloader(); }

    // A failed connect leaves nothing of itself behind: not connected, no
    // identification, no link, and the parameters of the latest connect that
    // succeeded (the chip keeps that one's baud rate).
    JobResult connectDevice(const ConnectRequest &request) { return session.open(request).job; }
    bool disconnectDevice();
    // Whether the connected chip still answers; one that does not is disconnected.
    // True without traffic when nothing is connected, or when the chip runs
    // its program (a Go left the bootloader; its port stays open for a terminal).
    bool checkDevice() { return session.answers(); }
    // The latest job started the program: the chip no longer answers as a bootloader.
    bool programStarted() const { return session.programStarted(); }

    // A job by its kind, as the work thread runs them (a disconnect closes).
    JobResult run(WorkType type, const JobRequest &request) { return session.run(type, request).job; }
    JobResult download(const DownloadRequest &request) { return session.write(request).job; }
    JobResult verifyImage(const DownloadRequest &request) { return session.verify(request).job; }
    JobResult readMemoryRange(const ReadRequest &request) { return session.read(request).job; }
    JobResult eraseRange(const EraseRequest &request) { return session.erase(request).job; }
    JobResult runProgram(const GoRequest &request) { return session.go(request).job; }
    JobResult loadOptionBytes() { return session.readOptionBytes().job; }
    JobResult saveOptionBytes(const OptionWriteRequest &request) { return session.writeOptionBytes(request).job; }
    // A serial terminal on the port until the job stop is asked. It holds the
    // port alone: the chip's connection ends with it (or, after a Go, its link
    // goes on as the terminal's), and the port is closed when it ends.
    JobResult runTerminal(const TerminalRequest &request) { return session.terminal(request).job; }
    // Where a terminal's bytes go and come from.
    TerminalChannel &terminal() { return session.terminalChannel(); }

    // Asks the running job to end at its next block boundary (from any
    // thread); the job then fails with a text that says what the chip holds.
    void requestJobStop() { session.cancel(); }
    void clearJobStop() { session.clearCancel(); }
    // Asked by the next downloads just before their serial number's block (a
    // front end records what is about to reach the board); none when empty.
    void setBeforeSerial(std::function<bool(QString &)> gate) { session.setBeforeSerial(std::move(gate)); }

    // The lines the line sequences drive; the serial port's own unless replaced.
    void setControlLines(ControlLines *lines) { session.setControlLines(lines); }
    // The links connects open, when not the ones their parameters name.
    void setLinkMaker(std::function<std::unique_ptr<Link>(const ConnectParams &)> maker)
    {
        session.setLinkMaker(std::move(maker));
    }

signals:
    void sigMessage(bool flag, const QString &message);
    void sigUpdateProgress(int value);
    // The same step in bytes: done of total over every pass of the job
    // (compare, write, read back); total is 0 before the job knows it.
    void sigProgressBytes(qint64 done, qint64 total);

private:
    Session session{Session::OfProgram()};
};
