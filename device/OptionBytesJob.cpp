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

bool DeviceControler::saveOptionBytes(QString &message)
{
    const ChipModel *row = model();
    if (!row) {
        message = QStringLiteral("芯片型号不存在");
        return false;
    }
    const QByteArray area = encodeOptionArea(*row, optionFields, optionWords);
    // Some models reset before they acknowledge the data; for them the write
    // counts once the data step has been sent.
    QString error;
    if (!writeMemory(kOptionWriteAddress, area, error, row->optionWriteAcknowledged)) {
        message = QStringLiteral("可选字节配置保存失败，") + error;
        return false;
    }
    message = QStringLiteral("可选字节保存成功");
    return true;
}
