// Loading and saving the option bytes of the connected model.
#include "device/protocol/ChipCatalogue.h"
#include "base/Tr.h"
#include "device/jobs/JobSteps.h"

namespace {

// Reads the area back after the chip's reset and compares it with what was written.
bool confirmOptionArea(Bootloader &chip, const QByteArray &written, const ConnectParams &params,
                       const JobHooks &hooks, QString &error, FailureKind &kind)
{
    // A wire that went away without the chip's reset taking it cannot have
    // carried the whole frame.
    if (chip.linkLost() && !chip.link().traits().resetDropsWire)
        return false;
    chip.forgetLostLink();
    say(hooks, Tr::tr("正在回读可选字节配置"));
    QString reason;
    const bool reconnected = chip.reconnectAfterReset(params, reason);
    QByteArray area;
    if (!reconnected || !chip.readMemory(chip.model().optionReadAddress, kOptionAreaSize, area, reason)) {
        error = Tr::tr("可选字节回读失败：") + reason;
        kind = chip.linkLost() ? FailureKind::LostLink : FailureKind::OptionReadback;
        return false;
    }
    if (area != written) {
        error = Tr::tr("回读的可选字节与写入的不一致");
        return false;
    }
    return true;
}

} // namespace

JobResult loadOptionBytes(Bootloader &chip, const JobHooks &hooks)
{
    say(hooks, Tr::tr("正在获取可选字节配置"));
    JobResult result;
    QByteArray area;
    QString error;
    if (!chip.readMemory(chip.model().optionReadAddress, kOptionAreaSize, area, error)) {
        result.modelRead = true; // the option area's address is the model's own
        return ended(chip, false, Tr::tr("可选字节配置加载失败：") + error, result);
    }
    decodeOptionArea(chip.model(), area, result.options.fields, result.options.words);
    return ended(chip, true, Tr::tr("可选字节配置加载成功"), result);
}

JobResult saveOptionBytes(Bootloader &chip, const OptionWriteRequest &request, const ConnectParams &params,
                          const JobHooks &hooks)
{
    // The records as the save leaves them: the request's.
    JobResult result;
    result.options = request;
    const ChipModel &row = chip.model();
    const QByteArray area = encodeOptionArea(row, request.fields, request.words);
    QString error;
    chip.forgetLostLink();
    bool dataSent = false;
    const bool written = chip.writeMemoryOnce(kOptionWriteAddress, area, error, row.optionWriteAcknowledged, &dataSent);
    // An answer to the data that did not come in time may still come, and the
    // chip may have taken the area and reset: no byte is sent after the frame
    // to find out, the area read back tells.
    const bool unanswered = !written && dataSent && !chip.refused() && !chip.linkLost();
    if (unanswered) {
        chip.letLateReplyIn();
        say(hooks, Tr::tr("可选字节数据没有及时应答，回读确认是否已写入"));
    }
    // Some models reset before they acknowledge the data (and over USB leave
    // the bus for a moment): for them only the area read back after the reset
    // tells whether the write took.
    const bool confirmed = (row.optionWriteAcknowledged && !unanswered) || !dataSent
                               ? written
                               : confirmOptionArea(chip, area, params, hooks, error, result.kind);
    if (!confirmed)
        return ended(chip, false, Tr::tr("可选字节配置保存失败，") + error, result);
    return ended(chip, true, Tr::tr("可选字节保存成功"), result);
}
