#pragma once

#include "device/CommandFrame.h"
#include "device/ConnectParams.h"
#include "device/ControlLines.h"
#include "device/Link.h"
#include "device/OptionBytes.h"

#include <QObject>
#include <QSemaphore>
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
// the work thread while it holds the job claim; front ends write parameters
// before requesting a job and read results after the job's notification.
class DeviceControler : public QObject, private SyncProbe {
    Q_OBJECT
public:
    static constexpr unsigned char kAck = 0x79;
    static constexpr int kStepTimeoutMs = Link::kStepTimeoutMs;
    static constexpr int kEraseTimeoutMs = 2000;

    explicit DeviceControler(QObject *parent = nullptr);
    ~DeviceControler() override;

    // Identification of the connected chip.
    QString deviceId;
    QString chipModel; // written by the front end before each connect
    QString bootloaderVersion;
    QString flashSizeText;
    QString coreName;
    std::atomic<bool> connected{false};
    int singleByteTimeout = 100;
    int flashSize = 0;

    // Connection parameters; true when the same port now asks for another
    // baud rate (the chip keeps the rate of its first handshake).
    bool setConnectParams(const ConnectParams &params);
    const ConnectParams &connectParams() const { return params; }

    // The link of the latest connect is open (closed after a failed connect or a disconnect).
    bool linkOpen() const;

    // One frame to the chip and its reply, with the log lines of both.
    bool exchange(CommandFrame &frame, int timeout);
    void closeLink();
    bool disconnectDevice();

    // The job claim: one token, taken by the requester, given back by the work thread.
    bool tryClaim(int timeoutMs) { return workMutex.tryAcquire(1, timeoutMs); }
    bool isBusy();
    void endWork() { workMutex.release(); }
    int claimTokens() const { return workMutex.available(); }

    // Bootloader commands.
    bool checkDevice();
    bool readMemory(quint32 address, int length, QByteArray &data, QString &error);
    // dataSent, when given, tells whether the data frame went out whole.
    bool writeMemory(quint32 address, const QByteArray &data, QString &error, bool checkDataAck,
                     bool *dataSent = nullptr);
    bool eraseFlash(quint32 start, quint32 size, QString &error);
    // With massErase the whole flash goes at once; `pages` must then be every page.
    bool erasePages(const std::vector<quint32> &pages, bool massErase, QString &error);
    bool runProgram(QString &message);

    // Jobs.
    bool connectDevice(QString &message);
    bool download(QString &result);
    bool downloadBin(QString &result);
    bool downloadHex(QString &result);
    bool readMemoryRange(QString &result);
    // Compares the chip with the download parameters' file; writes nothing.
    bool verifyImage(QString &result);
    bool eraseRange(QString &message);
    bool loadOptionBytes(QString &message);
    bool saveOptionBytes(QString &message);

    // Download parameters; for a HEX file startAddr becomes the image's start,
    // which is also where Go jumps.
    void setProgramParams(const QString &path, quint32 start, bool skipErase, bool verify, bool run);
    QString filePath;
    quint32 startAddr = 0;
    bool skipFlashErase = false;
    bool programVerify = false;
    bool programRun = false;
    // How the file is read: by its suffix (".hex" in any case is Intel HEX,
    // anything else raw binary), or as the command line's --format says.
    enum class ImageFormat { BySuffix, Hex, Bin };
    ImageFormat imageFormat = ImageFormat::BySuffix;

    // Memory-read parameters, consumed by the read.
    void setReadMemParams(quint32 start, quint32 size);
    quint32 readMemStartAddr = 0;
    quint32 readMemSize = 0;

    // Erase parameters: every page of the flash, or the pages of a range.
    void setEraseParams(bool all, quint32 start, quint32 size);
    bool eraseAll = false;
    quint32 eraseStartAddr = 0;
    quint32 eraseSize = 0;

    // Line sequences for boards wired for auto-boot: the boot sequence runs
    // after the serial port opens and before the handshake, the exit sequence
    // after a successful Go. Empty by default; the window never sets them.
    LineSequence bootSequence;
    LineSequence exitSequence;
    // The lines the sequences drive; the serial port's own unless replaced.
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
    bool confirmSynchronised() override;
    bool completeStrayCommand();
    bool identify(QString &message);
    bool readIdentity(CommandFrame &frame);
    bool confirmOptionArea(const ChipModel &row, const QByteArray &written, QString &error);
    bool isHexImage() const;
    bool withImage(const std::function<bool(ImageSource &)> &use, QString &result);
    bool compareImage(ImageSource &source, QString &result);
    bool planImage(const ImageLayout &image, bool erase, DownloadPlan &plan, QString &result);
    bool programImage(ImageSource &source, QString &result);
    bool erasePlanned(const DownloadPlan &plan, QString &result);
    bool writePass(ImageSource &source, const DownloadPlan &plan, QString &result);
    bool verifyPass(ImageSource &source, const DownloadPlan &plan, QString &result);
    bool readBack(ImageSource &source, const DownloadPlan &plan, qint64 done, qint64 total,
                  const std::function<bool(const ByteRun &, const QByteArray &, const QByteArray &)> &compare,
                  QString &result);
    bool runSequence(const LineSequence &sequence, QString &message);
    void startProgress();
    void reportProgress(qint64 done, qint64 total);

    OptionByteFields optionFields;
    OptionByteWords optionWords;
    QSemaphore workMutex{1};
    ConnectParams params;
    // The link the latest connect opened; a connect replaces it.
    std::unique_ptr<Link> link;
    ControlLines *lineOverride = nullptr;
    bool lostLink = false;
    bool outOfStepReply = false;
    quint32 lastReadStart = 0;
    int lastReadSize = 0;
    int shownProgress = 0;
    // The previous exchange got other than it asked for: more may still come.
    bool replyOutstanding = false;
    // The latest exchange's frame left the host whole.
    bool lastFrameSent = false;
};
