#pragma once

#include <functional>

#include "device/link/ConnectParams.h"
#include "device/jobs/JobRequests.h"
#include "device/jobs/Jobs.h"
#include "device/jobs/TerminalChannel.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class Bootloader;
class ControlLines;

// The connection to one chip: the bootloader of the latest connect and what
// the chip told it. Jobs run on the work thread while it holds the job claim;
// each takes its request as a value and hands back a JobResult. Every line and
// progress step goes out as a signal.
class DeviceControler : public QObject {
    Q_OBJECT
public:
    explicit DeviceControler(QObject *parent = nullptr);
    ~DeviceControler() override;

    // Link open and chip identified.
    bool isConnected() const { return connected; }
    // The identification and model of the latest connect; empty when it failed.
    ChipIdentity identity() const { return chipIdentity; }
    QString modelName() const { return model; }
    // The time one byte takes at the latest serial connect's baud rate.
    int singleByteTimeout() const { return byteTimeout; }

    // The link parameters of the latest connect that succeeded.
    const ConnectParams &connectParams() const { return params; }
    // The same port now asks for another baud rate than the latest connect
    // used (the chip keeps the rate of its first handshake).
    bool baudChangedOnSamePort(const ConnectParams &next) const;
    // The link of the latest connect is open (closed after a failed connect or a disconnect).
    bool linkOpen() const;
    // The commands of the connected chip; null when no connect succeeded.
    Bootloader *bootloader() const { return chip.get(); }

    // A failed connect leaves nothing of itself behind: not connected, no
    // identification, no link, and the parameters of the latest connect that
    // succeeded (the chip keeps that one's baud rate).
    JobResult connectDevice(const ConnectRequest &request);
    bool disconnectDevice();
    // Whether the connected chip still answers; one that does not is disconnected.
    // True without traffic when nothing is connected, or when the chip runs
    // its program (a Go left the bootloader; its port stays open for a terminal).
    bool checkDevice();
    // The latest job started the program: the chip no longer answers as a bootloader.
    bool programStarted() const;

    JobResult download(const DownloadRequest &request);
    JobResult verifyImage(const DownloadRequest &request);
    JobResult readMemoryRange(const ReadRequest &request);
    JobResult eraseRange(const EraseRequest &request);
    JobResult runProgram(const GoRequest &request);
    JobResult loadOptionBytes();
    JobResult saveOptionBytes(const OptionWriteRequest &request);
    // A serial terminal on the port until the job stop is asked. It holds the
    // port alone: the chip's connection ends with it (or, after a Go, its link
    // goes on as the terminal's), and the port is closed when it ends.
    JobResult runTerminal(const TerminalRequest &request);
    // Where a terminal's bytes go and come from.
    TerminalChannel &terminal() { return terminalChannel; }

    // Asks the running job to end at its next block boundary (from any
    // thread); the job then fails with a text that says what the chip holds.
    // Cleared when the next job starts.
    void requestJobStop() { jobStopAsked = true; }
    // Asked by the next downloads just before their serial number's block (a
    // front end records what is about to reach the board); none when empty.
    void setBeforeSerial(std::function<bool(QString &)> gate) { beforeSerial = std::move(gate); }
    void clearJobStop() { jobStopAsked = false; }

    // The lines the line sequences drive; the serial port's own unless replaced.
    void setControlLines(ControlLines *lines) { lineOverride = lines; }

signals:
    void sigMessage(bool flag, const QString &message);
    void sigUpdateProgress(int value);
    // The same step in bytes: done of total over every pass of the job
    // (compare, write, read back); total is 0 before the job knows it.
    void sigProgressBytes(qint64 done, qint64 total);

private:
    JobHooks hooks();
    // A job on the connected chip; without one it fails as a closed link does.
    template <class Job>
    JobResult onChip(Job job);

    std::unique_ptr<Bootloader> chip;
    ConnectParams params;
    ChipIdentity chipIdentity;
    QString model;
    std::atomic<bool> connected{false};
    int byteTimeout = 100;
    ControlLines *lineOverride = nullptr;
    std::atomic<bool> jobStopAsked{false};
    std::function<bool(QString &)> beforeSerial;
    TerminalChannel terminalChannel;
};
