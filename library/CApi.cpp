// The C face of Session: opaque handles, UTF-8 strings, the codes of vmisp.h.
#include "library/vmisp.h"

#include "library/Session.h"
#include "device/protocol/ChipCatalogue.h"
#include "frontend/ConnectRequests.h"
#include "frontend/OptionRows.h"
#include "device/jobs/TerminalChannel.h"

#include <QByteArray>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <limits>
#include <new>

namespace {

// In the order of vmisp.h's codes, from VMISP_INPUT_ERROR on.
const char *const kCodeNames[] = {
    "input_error", "interrupted", "run_ended", "permission_denied", "port_busy", "port_open_failed",
    "usb_not_found", "usb_open_failed", "control_lines_failed", "handshake_failed", "out_of_step", "link_lost",
    "model_mismatch", "read_protected", "out_of_range", "verify_failed", "timeout", "late_reply",
    "option_readback_failed", "go_unanswered", "chip_refused", "job_failed", "file_unreadable"};
// Counted from the array, so a name added at its end widens the range of codes both lookups
// accept.
const int kCodeCount = int(sizeof kCodeNames / sizeof *kCodeNames);

// The reverse of vmisp_code_name: codes count from 1 because 0 is no entry of the array, so
// "input_error" at index 0 is 1 and "interrupted" is 2.
int codeNumber(const QString &name)
{
    for (int i = 0; i < kCodeCount; ++i) {
        if (name == QLatin1String(kCodeNames[i]))
            return i + 1;
    }
    return VMISP_JOB_FAILED; // a code newer than this table: a failure all the same
}

// A null pointer becomes an empty string, so callers need only one test for an argument that was
// left out.
QString text(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

} // namespace

// Owns the Session and the UTF-8 copies behind the text getters. Those getters return pointers
// into these arrays: the caller must not free them, and they hold only until a later call assigns
// the array or the session is freed.
struct vmisp_session {
    explicit vmisp_session(Language language) : session(language) {}
    Session session;
    // What the latest call left for the getters, kept until the next call.
    QByteArray code, kind, message, hint;
    // Filled by vmisp_open. The option calls look the chip up by `model`, and vmisp_terminal
    // refuses when it is empty, so a call that ends the connection clears it.
    QByteArray model, chipId, bootloader;
    QByteArray options; // the latest vmisp_read_options text

    // Turns a job's result into a return code and fills the getters' arrays on the way, so both
    // tell of the same call. A failure that carries no code still returns a failure number, never
    // VMISP_OK.
    int settle(const SessionResult &result)
    {
        code = result.code.toUtf8();
        kind = result.kind.toUtf8();
        message = result.ok ? QByteArray() : result.message.toUtf8();
        hint = result.hint.toUtf8();
        if (result.ok)
            return VMISP_OK;
        return result.code.isEmpty() ? VMISP_JOB_FAILED : codeNumber(result.code);
    }
    // A cancel asked between two calls does not reach the next.
    Session &call()
    {
        session.clearCancel();
        return session;
    }
    // For arguments turned down before the session is asked to do anything. It goes through settle
    // so that the last-error getters describe the refusal rather than an earlier call.
    int refuse(const QString &why)
    {
        SessionResult result;
        result.code = QStringLiteral("input_error");
        result.message = why;
        return settle(result);
    }
};

extern "C" {

const char *vmisp_version(void)
{
    return VMISP_VERSION;
}

const char *vmisp_code_name(int code)
{
    if (code == VMISP_OK)
        return "";
    // The range is tested before the array is indexed: 1 gives "input_error", while a negative
    // number or one past the table gives a null pointer.
    return code >= 1 && code <= kCodeCount ? kCodeNames[code - 1] : nullptr;
}

vmisp_session *vmisp_session_new(const char *lang)
{
    // The system language stands when `lang` is null. A word that parseLanguage does not accept
    // gives no session at all instead of a silent default.
    Language language = systemLanguage();
    if (lang && !parseLanguage(QString::fromUtf8(lang), language))
        return nullptr;
    // With nothrow, a failed allocation of the session object gives a null pointer, as a C caller
    // expects. The caller releases the session with vmisp_session_free.
    return new (std::nothrow) vmisp_session(language);
}

void vmisp_session_free(vmisp_session *s)
{
    delete s;
}

void vmisp_set_progress(vmisp_session *s, vmisp_progress_fn fn, void *user)
{
    if (!s)
        return;
    // A null function removes the callback; wrapped in the lambda below, it would be called
    // through a null pointer at the next step.
    if (!fn) {
        s->session.setProgress(nullptr);
        return;
    }
    // `fn` and `user` are captured by value, so what `user` points to must last until the callback
    // is replaced or the session freed. The job text is a temporary that dies when `fn` returns; a
    // callback that wants to keep it must copy it.
    s->session.setProgress([fn, user](const Session::Step &step) {
        fn(user, step.job.toUtf8().constData(), step.done, step.total, step.bytesPerSecond);
    });
}

void vmisp_set_log(vmisp_session *s, vmisp_log_fn fn, void *user)
{
    if (!s)
        return;
    if (!fn) {
        s->session.setLog(nullptr);
        return;
    }
    // The line is a temporary here as well, valid only during the callback, and the level arrives
    // as the number of its Session::Level value.
    s->session.setLog([fn, user](Session::Level level, const QString &line) {
        fn(user, int(level), line.toUtf8().constData());
    });
}

int vmisp_open(vmisp_session *s, const char *port, const char *model, int baud_rate)
{
    if (!s)
        return VMISP_INPUT_ERROR;
    const QString portName = text(port), modelName = text(model);
    if (portName.isEmpty() || modelName.isEmpty() || baud_rate < 0)
        return s->refuse(QStringLiteral("vmisp_open: a port and a model are needed"));
    const bool usb = portName == QLatin1String("usb");
    // 0 asks for the default of 115200; negative rates were refused above.
    const int baud = baud_rate > 0 ? baud_rate : 115200;
    ConnectRequest request = makeConnectRequest(modelName, usb, usb ? QString() : portName, baud, 0, 0);
    // Looked up only for USB. A model that is not found leaves the ids as makeConnectRequest set
    // them, and the open goes ahead.
    if (const ChipModel *row = usb ? findChipModel(modelName) : nullptr) {
        // The model's own USB bootloader.
        request.link.usbVendorId = row->usbVendorId;
        request.link.usbProductId = row->usbProductId;
    }
    const int code = s->settle(s->call().open(request));
    const ChipIdentity id = s->session.identity();
    // A failed open clears the name an earlier open left, so later calls do not work with the old
    // chip's model.
    s->model = code == VMISP_OK ? modelName.toUtf8() : QByteArray();
    // The prefix is added only to an id that exists, so an unknown one reads as "" and not as a
    // bare "0x".
    s->chipId = id.deviceId.isEmpty() ? QByteArray() : QByteArray("0x") + id.deviceId.toUtf8();
    s->bootloader = id.bootloaderVersion.toUtf8();
    return code;
}

void vmisp_close(vmisp_session *s)
{
    if (s)
        s->session.close();
}

const char *vmisp_model(vmisp_session *s)
{
    return s ? s->model.constData() : "";
}

const char *vmisp_chip_id(vmisp_session *s)
{
    return s ? s->chipId.constData() : "";
}

const char *vmisp_bootloader_version(vmisp_session *s)
{
    return s ? s->bootloader.constData() : "";
}

int64_t vmisp_flash_size(vmisp_session *s)
{
    // Asked of the session each time, unlike the model and chip id, which are copies made by
    // vmisp_open.
    return s ? s->session.identity().flashSize : 0;
}

int vmisp_write(vmisp_session *s, const char *path, uint32_t address, unsigned flags)
{
    if (!s)
        return VMISP_INPUT_ERROR;
    if (!path || !*path)
        return s->refuse(QStringLiteral("vmisp_write: no file"));
    DownloadRequest request;
    request.path = QString::fromUtf8(path);
    request.start = address;
    // Each flag is a bit of its own, combined with |; the assignment to a bool turns a set bit of
    // any value into true.
    request.verify = flags & VMISP_VERIFY;
    request.skipErase = flags & VMISP_SKIP_ERASE;
    request.skipUnchanged = flags & VMISP_SKIP_UNCHANGED;
    request.run = flags & VMISP_RUN;
    return s->settle(s->call().write(request));
}

int vmisp_verify(vmisp_session *s, const char *path, uint32_t address)
{
    if (!s)
        return VMISP_INPUT_ERROR;
    if (!path || !*path)
        return s->refuse(QStringLiteral("vmisp_verify: no file"));
    DownloadRequest request;
    request.path = QString::fromUtf8(path);
    request.start = address;
    request.verify = true;
    return s->settle(s->call().verify(request));
}

int vmisp_read(vmisp_session *s, uint32_t address, uint32_t size, unsigned char *buffer)
{
    if (!s)
        return VMISP_INPUT_ERROR;
    // A null buffer passes when size is 0, as nothing is then copied into it.
    if (!buffer && size > 0)
        return s->refuse(QStringLiteral("vmisp_read: no buffer"));
    QByteArray data;
    const int code = s->settle(s->call().read(address, size, data));
    // Copies the smaller of what arrived and what was asked for: with size 256 and 200 bytes read,
    // the last 56 bytes of the buffer keep their old content. After a failure the buffer is not
    // touched.
    if (code == VMISP_OK)
        std::copy(data.constBegin(), data.constBegin() + qMin<qsizetype>(data.size(), size), buffer);
    return code;
}

int vmisp_erase(vmisp_session *s, uint32_t address, uint32_t size)
{
    if (!s)
        return VMISP_INPUT_ERROR;
    EraseRequest request;
    // Size 0 means the whole chip, whatever the address. A caller that computes a size must not
    // pass 0 to mean "nothing to erase".
    request.all = size == 0;
    request.start = address;
    request.size = size;
    return s->settle(s->call().erase(request));
}

int vmisp_go(vmisp_session *s, uint32_t address)
{
    if (!s)
        return VMISP_INPUT_ERROR;
    GoRequest request;
    request.address = address;
    return s->settle(s->call().go(request));
}

int vmisp_read_options(vmisp_session *s, const char **text)
{
    if (!s)
        return VMISP_INPUT_ERROR;
    // Set before the steps that can fail, so that with a valid session the caller's pointer is a
    // readable string on every return.
    if (text)
        *text = "";
    const ChipModel *model = findChipModel(QString::fromUtf8(s->model));
    if (!model)
        return s->refuse(QStringLiteral("vmisp_read_options: no chip is open"));
    const SessionResult result = s->call().readOptionBytes();
    const int code = s->settle(result);
    if (code != VMISP_OK)
        return code;
    const QList<OptionRow> rows = optionRows(*model);
    const QList<OptionValue> values = optionValuesFromRecords(*model, result.job.options.fields, result.job.options.words);
    QStringList lines;
    // Rows and values are paired by index, stopping at the shorter list. Each pair gives a
    // NAME=value line, the form vmisp_write_options takes, and the line feed that joins them is
    // one of its separators.
    for (int i = 0; i < rows.size() && i < values.size(); ++i)
        lines << rows[i].name + QLatin1Char('=') + optionValueText(rows[i], values[i]);
    // Kept in the session because the caller's pointer must outlive this function; the next
    // successful read replaces the text and ends the old pointer.
    s->options = lines.join(QLatin1Char('\n')).toUtf8();
    if (text)
        *text = s->options.constData();
    return VMISP_OK;
}

int vmisp_write_options(vmisp_session *s, const char *changes)
{
    if (!s)
        return VMISP_INPUT_ERROR;
    const ChipModel *model = findChipModel(QString::fromUtf8(s->model));
    if (!model)
        return s->refuse(QStringLiteral("vmisp_write_options: no chip is open"));
    // Every change is checked before any traffic.
    const QList<OptionRow> rows = optionRows(*model);
    QList<OptionChange> wanted;
    // Commas and line feeds both separate: "A=1,,B=2" gives two changes. A null `changes` gives
    // none and ends in the refusal after the loop.
    for (const QString &part : text(changes).split(QRegularExpression(QStringLiteral("[,\n]")), Qt::SkipEmptyParts)) {
        const QString item = part.trimmed();
        if (item.isEmpty())
            continue;
        // Spaces around the name and the value are no part of them.
        const int equals = item.indexOf(QLatin1Char('='));
        // Only the first "=" divides name from value: "A = 1=2" becomes "A=1=2". An item without
        // one goes on whole, for optionChangeFromText to judge.
        const QString given =
            equals < 0 ? item : item.left(equals).trimmed() + QLatin1Char('=') + item.mid(equals + 1).trimmed();
        OptionChange change;
        QString error;
        // A negative row means the name matched no field, so the message names the item and the
        // model; otherwise the parser's own error says what is wrong with the value.
        if (!optionChangeFromText(*model, rows, given, change, error))
            return s->refuse(change.row < 0 ? QStringLiteral("vmisp_write_options: %1 is no option field of %2")
                                                  .arg(item, QLatin1String(model->name))
                                            : error);
        wanted.append(change);
    }
    if (wanted.isEmpty())
        return s->refuse(QStringLiteral("vmisp_write_options: no NAME=VALUE given"));
    // The current values come first, because the records to write are prepared from them together
    // with the wanted changes.
    const SessionResult loaded = s->call().readOptionBytes();
    if (!loaded.ok)
        return s->settle(loaded);
    OptionSave save;
    QString error;
    if (!prepareOptionChanges(*model, loaded.job.options.fields, loaded.job.options.words, wanted, save, error)) {
        // Nothing has been written yet, but this refusal rests on what the chip holds and not on
        // the arguments alone, so it is reported as job_failed instead of input_error.
        SessionResult refused;
        refused.code = QStringLiteral("job_failed");
        refused.message = error;
        return s->settle(refused);
    }
    const int code = s->settle(s->call().writeOptionBytes(save.records));
    // The chip has reset itself: its connection is over either way.
    s->session.close();
    // vmisp_terminal now refuses until the next vmisp_open succeeds.
    s->model.clear();
    return code;
}

int vmisp_terminal(vmisp_session *s, int baud_rate, vmisp_bytes_fn fn, void *user)
{
    if (!s)
        return VMISP_INPUT_ERROR;
    const ConnectParams &opened = s->session.connectParams();
    // The terminal reuses the port name of the last connection, so it needs one that was made over
    // a serial port.
    if (s->model.isEmpty() || opened.portName.isEmpty() || opened.link == LinkKind::Usb)
        return s->refuse(QStringLiteral("vmisp_terminal: no chip is open on a serial port"));
    if (baud_rate < 0)
        return s->refuse(QStringLiteral("vmisp_terminal: no baud rate %1").arg(baud_rate));
    const TerminalRequest request =
        makeTerminalRequest(opened.portName, baud_rate > 0 ? baud_rate : 115200, s->session.programStarted());
    TerminalChannel &channel = s->session.terminalChannel();
    // Takes everything waiting and hands it over in one piece; with a null `fn` the bytes are
    // taken and dropped. The pointer given to `fn` is to a local array, valid only during the
    // callback.
    const auto pass = [&channel, fn, user] {
        const QByteArray got = channel.takeReceived();
        if (fn && !got.isEmpty())
            fn(user, reinterpret_cast<const unsigned char *>(got.constData()), size_t(got.size()));
    };
    // Told on this thread, which the terminal runs on, once per batch.
    channel.setOnReceived(pass);
    const int code = s->settle(s->call().terminal(request));
    // Removed before returning, since the lambda refers to the caller's `fn` and `user`, which are
    // promised only for this call.
    channel.setOnReceived({});
    // Delivers bytes that came in after the last notice and would otherwise stay in the channel.
    pass();
    s->model.clear(); // the bootloader's connection has ended
    return code;
}

int vmisp_terminal_send(vmisp_session *s, const unsigned char *data, size_t size)
{
    // Runs beside vmisp_terminal: nothing of the latest call is touched.
    if (!s || (!data && size > 0) || size > size_t(std::numeric_limits<int>::max()))
        return VMISP_INPUT_ERROR;
    TerminalChannel &channel = s->session.terminalChannel();
    // A terminal that is not open and a send the channel turns down give the same code as bad
    // arguments, so the caller cannot tell them apart. The bytes are copied into the array, and
    // the size test above keeps the cast to int from wrapping.
    if (!channel.isOpen() || !channel.send(QByteArray(reinterpret_cast<const char *>(data), int(size))))
        return VMISP_INPUT_ERROR;
    return VMISP_OK;
}

void vmisp_cancel(vmisp_session *s)
{
    // Goes straight to the session: call() would clear the very request being made. The getters
    // keep what the latest call left.
    if (s)
        s->session.cancel();
}

const char *vmisp_last_code(vmisp_session *s)
{
    return s ? s->code.constData() : "";
}

const char *vmisp_last_kind(vmisp_session *s)
{
    return s ? s->kind.constData() : "";
}

const char *vmisp_last_message(vmisp_session *s)
{
    // Empty after a success, while code, kind and hint are copied from the result either way.
    return s ? s->message.constData() : "";
}

const char *vmisp_last_hint(vmisp_session *s)
{
    return s ? s->hint.constData() : "";
}

} // extern "C"
