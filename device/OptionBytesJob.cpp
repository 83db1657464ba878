// Loading and saving the option bytes of the connected model.
#include "device/ChipCatalogue.h"
#include "device/DeviceControler.h"

bool DeviceControler::loadOptionBytes(QString &message)
{
    emit sigMessage(true, QStringLiteral("正在获取可选字节配置"));
    const ChipModel *row = model();
    if (!row) {
        message = QStringLiteral("芯片型号不存在");
        return false;
    }
    QByteArray area;
    QString error;
    if (!readMemory(row->optionReadAddress, kOptionAreaSize, area, error)) {
        message = QStringLiteral("可选字节配置加载失败：") + error;
        return false;
    }
    decodeOptionArea(*row, area, optionFields, optionWords);
    message = QStringLiteral("可选字节配置加载成功");
    return true;
}

bool DeviceControler::saveOptionBytes(const OptionWriteRequest &request, QString &message)
{
    // The editor's records replace the kept ones, as a save always did.
    optionFields = request.fields;
    optionWords = request.words;
    const ChipModel *row = model();
    if (!row) {
        message = QStringLiteral("芯片型号不存在");
        return false;
    }
    const QByteArray area = encodeOptionArea(*row, optionFields, optionWords);
    QString error;
    lostLink = false;
    bool dataSent = false;
    const bool written = writeMemory(kOptionWriteAddress, area, error, row->optionWriteAcknowledged, &dataSent);
    // Some models reset before they acknowledge the data (and over USB leave
    // the bus for a moment): for them only the area read back after the reset
    // tells whether the write took.
    const bool confirmed = row->optionWriteAcknowledged || !dataSent ? written
                                                                     : confirmOptionArea(*row, area, error);
    if (!confirmed) {
        message = QStringLiteral("可选字节配置保存失败，") + error;
        return false;
    }
    message = QStringLiteral("可选字节保存成功");
    return true;
}

bool DeviceControler::confirmOptionArea(const ChipModel &row, const QByteArray &written, QString &error)
{
    // A wire that went away without the chip's reset taking it cannot have
    // carried the whole frame.
    if (lostLink && !link->traits().resetDropsWire)
        return false;
    lostLink = false;
    emit sigMessage(true, QStringLiteral("正在回读可选字节配置"));
    QString reason;
    const bool reconnected = reconnectAfterReset(reason);
    QByteArray area;
    if (!reconnected || !readMemory(row.optionReadAddress, kOptionAreaSize, area, reason)) {
        error = QStringLiteral("可选字节回读失败：") + reason;
        return false;
    }
    if (area != written) {
        error = QStringLiteral("回读的可选字节与写入的不一致");
        return false;
    }
    return true;
}
