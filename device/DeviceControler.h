#pragma once

#include "device/CommandFrame.h"
#include "device/ConnectParams.h"
#include "device/ControlLines.h"
#include "device/JobRequests.h"
#include "device/Link.h"
#include "device/OptionBytes.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QFile;
class ImageSource;
struct ChipModel;
struct DownloadPlan;
struct ImageLayout;
struct ByteRun;

// The one object that talks to the chip's ROM bootloader. Its operations run on
// the work thread while it holds the job claim; each job takes its request as
// a value and never writes it.
class DeviceControler : public QObject {
    Q_OBJECT
public:
    static constexpr int kEraseTimeoutMs = 2000;

    explicit DeviceControler(QObject *parent = nullptr);
    ~DeviceControler() override;

    // Identification of the connected chip.
    QString deviceId;
    QString chipModel; // the connect request's model, for the whole connection
    QString bootloaderVersion;
    QString flashSizeText;
    QString coreName;
    std::atomic<bool> connected{false};
    int singleByteTimeout = 100;
    int flashSize = 0;

    // The link parameters of the latest connect.
    const ConnectParams &connectParams() const { return params; }
    // The same port now asks for another baud rate than the latest connect
    // used (the chip keeps the rate of its first handshake).
    bool baudChangedOnSamePort(const ConnectParams &next) const;

    // The link of the latest connect is open (closed after a failed connect or a disconnect).
    bool linkOpen() const;

    // One frame to the chip and its reply, with the log lines of both.
    bool exchange(CommandFrame &frame, int timeout);
    void closeLink();
    bool disconnectDevice();


    // Bootloader commands.
    bool checkDevice();
    bool readMemory(quint32 address, int length, QByteArray &data, QString &error);
    // dataSent, when given, tells whether the data frame went out whole.
    bool writeMemory(quint32 address, const QByteArray &data, QString &error, bool checkDataAck,
                     bool *dataSent = nullptr);
    bool eraseFlash(quint32 start, quint32 size, QString &error);
    // With massErase the whole flash goes at once; `pages` must then be every page.
    bool erasePages(const std::vector<quint32> &pages, bool massErase, QString &error);
    bool runProgram(const GoRequest &request, QString &message);

    // Jobs.
    bool connectDevice(const ConnectRequest &request, QString &message);
    // A HEX file goes where its records say; Go (with run) jumps to its lowest address.
    bool download(const DownloadRequest &request, QString &result);
    // The read's bytes, and the block it stopped at, travel in the result.
    bool readMemoryRange(const ReadRequest &request, JobResult &result);
    // Compares the chip with the request's file; writes nothing.
    bool verifyImage(const DownloadRequest &request, QString &result);
    bool eraseRange(const EraseRequest &request, QString &message);
    bool loadOptionBytes(QString &message);
    // Stores the request's records, then writes the connected model's.
    bool saveOptionBytes(const OptionWriteRequest &request, QString &message);
    // The identification of the latest connect.
    ChipIdentity identity() const;

    // Asks the running job to end at its next block boundary (from any
    // thread); the job then fails with a text that says what the chip holds.
    // Cleared when the next job starts.
    void requestJobStop() { jobStopAsked = true; }
    void clearJobStop() { jobStopAsked = false; }
    bool jobStopRequested() const { return jobStopAsked; }

    // The lines the line sequences drive; the serial port's own unless replaced.
    void setControlLines(ControlLines *lines) { lineOverride = lines; }

    // The latest block asked for with readMemory; after a failed read, the
    // one the chip refused or answered short.
    quint32 lastReadAddress() const { return lastReadStart; }
    int lastReadLength() const { return lastReadSize; }

    // The last failure came from a link that went away, not from the chip.
    bool linkLost() const { return lostLink; }
    // The last connect failed because the chip answered out of step with the
    // commands: it was inside a command begun before this connect.
    bool outOfStep() const { return outOfStepReply; }
    // The latest connect met a chip still synchronised from an earlier one.
    bool metSynchronisedChip() const { return link && synchronisedBefore; }

    // The records as the latest load or save left them; a save takes its
    // records in its request and stores them.
    OptionByteFields getOptionByteFields() const { return optionFields; }
    void setOptionByteFields(const OptionByteFields &fields) { optionFields = fields; }
    OptionByteWords getOptionByteWords() const { return optionWords; }
    void setOptionByteWords(const OptionByteWords &words) { optionWords = words; }

signals:
    void sigMessage(bool flag, const QString &message);
    void sigUpdateProgress(int value);

private:
    const ChipModel *model() const;
    bool step(const QByteArray &hex, int expected, bool check, int timeout, const QString &failure,
              QString &error, CommandFrame *reply = nullptr);
    bool sendAddress(quint32 address, const QString &failure, QString &error);
    void dropLateReply();
    // The synchronisation, as the wire's traits say it goes.
    bool synchronise(QString &message);
    bool synchroniseAutoBaud(QString &message);
    bool synchroniseBurst(QString &message);
    bool reconnectAfterReset(QString &message);
    // After a NACK to 0x7F: true when the chip turns out to be in step.
    bool confirmSynchronised();
    // A reply of `expected` bytes to a frame of `sent` bytes, the chip given `timeoutMs`.
    QByteArray readReply(int expected, int sent, int timeoutMs);
    // An answer to one byte: its wire time both ways, plus what an adapter
    // and a busy host add.
    int lateAnswerWaitMs() const;
    // After a reply that came short: as long again as a step may take, so
    // that a reply late by that much is let in and dropped, not read as the next.
    int lateReplyDrainMs() const;
    bool completeStrayCommand();
    bool connectOnce(const ConnectRequest &request, QString &message);
    bool identify(QString &message);
    bool readIdentity(CommandFrame &frame);
    bool confirmOptionArea(const ChipModel &row, const QByteArray &written, QString &error);
    // Opens the request's file as its format says and hands the image on;
    // `entry` gets the image's start (a HEX file's lowest address).
    // `failed` begins the job's failure texts.
    bool withImage(const DownloadRequest &request, const char *failed, quint32 &entry,
                   const std::function<bool(ImageSource &)> &use, QString &result);
    bool compareImage(ImageSource &source, QString &result);
    bool planImage(const ImageLayout &image, bool erase, const char *failed, DownloadPlan &plan, QString &result);
    bool programImage(const DownloadRequest &request, ImageSource &source, QString &result);
    bool erasePlanned(const DownloadRequest &request, const DownloadPlan &plan, QString &result);
    bool writePass(const DownloadRequest &request, ImageSource &source, const DownloadPlan &plan, QString &result);
    bool verifyPass(ImageSource &source, const DownloadPlan &plan, QString &result);
    bool readBack(ImageSource &source, const DownloadPlan &plan, qint64 done, qint64 total,
                  const std::function<bool(const ByteRun &, const QByteArray &, const QByteArray &)> &compare,
                  QString &result);
    bool runSequence(const LineSequence &sequence, QString &message);
    void startProgress();
    void reportProgress(qint64 done, qint64 total);

    OptionByteFields optionFields;
    OptionByteWords optionWords;
    ConnectParams params;
    // The link the latest connect opened; a connect replaces it.
    std::unique_ptr<Link> link;
    ControlLines *lineOverride = nullptr;
    std::atomic<bool> jobStopAsked{false};
    bool lostLink = false;
    bool outOfStepReply = false;
    quint32 lastReadStart = 0;
    int lastReadSize = 0;
    int shownProgress = 0;
    // The previous exchange got other than it asked for: more may still come.
    bool replyOutstanding = false;
    // The latest exchange's frame left the host whole.
    bool lastFrameSent = false;
    // The latest synchronisation may have left the chip inside a command
    // (an answer came after a second 0x7F went out), which the first Get ID
    // then finds and completes.
    bool strayPossible = false;
    // It met a chip synchronised since an earlier connect, not a fresh one.
    bool synchronisedBefore = false;
};
