#include "window/ConnectButton.h"
#include "base/Tr.h"
#include "threads/DeviceControler.h"
#include "threads/SerialPortWorkThread.h"
#include "window/ConnectionPanel.h"
#include "window/LogPane.h"

#include <QPushButton>
#include <utility>

ConnectButton::ConnectButton(QPushButton *button, ConnectionPanel &panel, LogPane &log, SerialPortWorkThread &work,
                             DeviceControler &controller, QObject *owner)
    : QObject(owner), button(button), panel(panel), log(log), work(work), controller(controller)
{
}

void ConnectButton::setEnabled(bool enabled)
{
    button->setEnabled(enabled);
    panel.setSelectorsEnabled(enabled && !controller.isConnected());
}

bool ConnectButton::disconnectChip(QString &refusal)
{
    return work.setWorkType(WorkDisconnect, refusal, this, [this](const JobResult &r) { onDisconnected(r); });
}

void ConnectButton::toggle()
{
    setEnabled(false);
    QString refusal;
    if (controller.isConnected()) {
        if (!disconnectChip(refusal)) {
            setEnabled(true);
            log.failure(refusal);
        }
        return;
    }
    ConnectRequest request;
    if (!panel.request(request)) {
        setEnabled(true);
        return;
    }
    const bool baudChanged = controller.baudChangedOnSamePort(request.link);
    if (!work.setWorkType(WorkConnect, request, refusal, this, [this](const JobResult &r) { onConnected(r); })) {
        setEnabled(true);
        log.failure(refusal);
        return;
    }
    last = request;
    if (baudChanged)
        log.success(Tr::tr("检测到软件串口配置信息已修改，请确认芯片已复位"));
    button->setText(Tr::tr("连接中..."));
}

void ConnectButton::onConnected(const JobResult &result)
{
    if (!result.ok) {
        button->setText(Tr::tr("连接"));
        log.failure(result.message);
        emit connectFailed(result);
        setEnabled(true);
        return;
    }
    log.success(result.message);
    chip = result.identity;
    panel.connected(last);
    panel.showTarget(&last, chip);
    button->setText(Tr::tr("断开"));
    panel.setSelectorsEnabled(false);
    emit connected();
}

void ConnectButton::onDisconnected(const JobResult &result)
{
    lossExpected = false;
    if (!result.ok) {
        log.failure(result.message);
        setEnabled(true);
        return;
    }
    showDisconnected();
    log.success(result.message);
}

void ConnectButton::showDisconnected()
{
    panel.showTarget(nullptr, ChipIdentity());
    button->setText(Tr::tr("连接"));
    setEnabled(true);
}

bool ConnectButton::lost(const QString &message)
{
    const bool expected = std::exchange(lossExpected, false);
    showDisconnected();
    if (expected) {
        log.success(message);
        return false;
    }
    log.failure(message + QLatin1Char('\n')
                + Tr::tr("与芯片的连接已丢失：芯片不再应答，或端口已关闭、适配器已拔出；"
                         "请让芯片复位进入Bootloader后重新连接"));
    return true;
}
