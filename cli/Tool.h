#pragma once

#include "cli/CliArgs.h"
#include "cli/CliSession.h"
#include "cli/StopSignal.h"
#include "device/jobs/JobRequests.h"
#include "device/jobs/WorkTypes.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

struct ChipModel;

// One line on stdout.
void out(const QString &line);
// Link options shared by every command that talks to a chip.
int checkLink(const Options &o, const ChipModel *&model);
// The port part of them, for a command that needs no model (monitor).
int checkPort(const Options &o);
// The port is there: a device node, or a name the system's port list knows.
bool portExists(const QString &port);

// One board's line: port, chip id (- when unknown), ok, already programmed
// or failed, seconds, "serial N" when the board got a serial number, and for
// a failure its hint, or its error without one; tab-separated.
QString boardLine(const QString &port, const QString &chipId, bool ok, bool alreadyProgrammed, double seconds,
                  const QString &hint, const QString &error, const QJsonValue &serial = QJsonValue(),
                  bool interrupted = false);
// The options a board's command ran with, for its line of the production record.
QJsonObject optionsUsed(const Options &o);
// A download's page counts and whether the chip already held the image, as
// --json, --report and the result lines carry them.
QJsonObject pageFields(const JobResult &download);


// One board's session for a command: connects, runs jobs, says what failed
// and what to do about it, writes the production record and the exit status.
class Tool {
public:
    Tool(const Options &options, bool json) : o(options), json(json)
    {
        clock.start();
        session.setProgressJson(options.progressJson);
    }

    bool connect();
    void disconnect();
    // One job with its request; its result text goes to stdout on success
    // (unless JSON is asked for or printResult is false), to stderr with a
    // hint on failure. A download and a go get the --exit-seq.
    bool job(WorkType type, JobRequest request = {}, bool printResult = true);
    // The job's text on stderr, then what to do about it when the tool knows.
    bool fail(WorkType type, const QString &message);
    // Asked just before a download's serial-number block; see Session::setBeforeSerial.
    void setBeforeSerial(std::function<bool(QString &)> gate);
    // The latest failure came after a stop signal: the board was interrupted.
    bool wasInterrupted() const { return interrupted; }
    void setInterrupted(bool on) { interrupted = on; }
    // One line of the production record for this board, with `fields` (the
    // page counts of a download). A record that cannot be written is said
    // on stderr; the board's result stands.
    void report(const QString &path, const QString &file, bool verified, bool ok, const QJsonObject &fields = {});
    // The same line, for the record and the line's database alike.
    QJsonObject reportLine(const QString &file, bool verified, bool ok, const QJsonObject &fields = {}) const;
    static void appendReport(const QString &path, const QJsonObject &line);
    // The production record's line for a board refused before any traffic
    // (its port missing, say), with the refusal's text.
    void reportRefused(const QString &path, const QString &file, const QString &message)
    {
        error = message;
        code = QStringLiteral("input_error");
        report(path, file, false, false);
    }
    // The record of a board whose own run ended without one (killed, say):
    // its serial numbers that may be on it go with it.
    void reportLost(const QString &path, const QString &file, const QString &message, const QJsonObject &fields)
    {
        error = message;
        code = interrupted ? QStringLiteral("interrupted") : QStringLiteral("run_ended");
        report(path, file, false, false, fields);
    }
    // A failure the tool finds itself once connected: the text, no hint.
    int refuse(const QString &message, const QString &failureCode, const QJsonObject &fields = {});
    // The result object of --json: the fields, ok, seconds, the chip id, and
    // the result or the error with its code and hint.
    QJsonObject resultObject(bool ok, QJsonObject fields = {}) const;
    // The exit status; with --json also the result object on stdout, with
    // --result-lines the board's result line. The board's block goes to the log.
    int finish(bool ok, QJsonObject fields = {});
    // The board's block in vmisp-cli's log, ending with its result.
    void logBoard(bool ok, bool alreadyProgrammed = false);
    // Nothing on stderr: for the tries of a station waiting for a board.
    void setQuiet(bool on)
    {
        quiet = on;
        session.setQuiet(on);
    }
    bool quietSteps() const { return quiet; }
    // The latest failure's text and hint, and the seconds since the tool began.
    const QString &failureText() const { return error; }
    const QString &failureHint() const { return hint; }
    double seconds() const { return double(clock.elapsed()) / 1000.0; }
    // The session the jobs run on; a monitor after a Go goes on with it.
    CliSession &cliSession() { return session; }

    // What the latest job gave back.
    JobResult last;
    // Who answered the connect.
    ChipIdentity identity;
    QString result;

private:
    const Options &o;
    const bool json;
    QElapsedTimer clock;
    QString error;
    QString hint;
    QString code;
    CliSession session;
    bool quiet = false;
    bool interrupted = false;
    ConnectRequest connectRequest; // the latest connect's, for a failure's hint
    ReadRequest lastRead; // the range of the latest read, for its failure's hint
};
