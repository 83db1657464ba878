#pragma once

#include "device/jobs/JobRequests.h"
#include "device/protocol/ChipIdentity.h"

#include <QObject>
#include <QStringList>

class LogPane;
class QFormLayout;
class QFrame;
class QSpacerItem;
class QVBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

// The connection panel: the chip model, the link (UART or USB), the port and
// its baud rate, the boot entry on the adapter's lines, and who answered.
// It makes the connect request; the user's port is chosen whenever it is
// listed and waited for while it is not.
class ConnectionPanel : public QObject {
    Q_OBJECT
public:
    // The page's part of the window's form: the widgets it owns.
    struct Form {
        QComboBox *cbChipType;
        QVBoxLayout *verticalLayout_2;
        QLabel *label_TITLE;
        QFrame *frameUSB;
        QLineEdit *lineEdit_VID;
        QLineEdit *lineEdit_PID;
        QFrame *frameUART;
        QFormLayout *formLayout_UART;
        QComboBox *cbPort;
        QComboBox *cbBaudRate;
        QComboBox *cbStopBit;
        QComboBox *cbDataBit;
        QComboBox *cbCheckBit;
        QComboBox *comboBox_USB_UART;
        QSpacerItem *verticalSpacer_2;
        QLabel *lbDeviceName;
        QLabel *lbDeviceID;
        QLabel *lbBootloaderVer;
        QLabel *lbFlashSize;
        QLabel *lbCPU;
    };

    ConnectionPanel(const Form &ui, LogPane &log, QWidget *owner);

    // The models, and configure.ini's serial lists and default baud rate.
    void fill(const QStringList &models);
    // The last run's model, baud rate, port and boot entry.
    void restore();

    // The connect the panel asks for now; false, with the reason in the log.
    bool request(ConnectRequest &request);
    // The boot entry's two line sequences; false, logged, for a custom one that does not parse.
    bool lineSequences(LineSequence &boot, LineSequence &exit);
    bool usbChosen() const;
    QString model() const;
    // The serial port chosen now (a terminal opens it too).
    QString portName() const { return chosenPortName(); }

    // The model's links, and the settings of the chosen one.
    void modelChanged();
    void linkChanged();
    // Model, link, port, baud rate and boot entry: the connected chip's while it is connected.
    void setSelectorsEnabled(bool enabled);
    // A connect of `request` succeeded: it is what the user uses.
    void connected(const ConnectRequest &request);
    // Who answered, or the dashes when no chip is connected.
    void showTarget(const ConnectRequest *request, const ChipIdentity &chip);
    // The ports there are now; `firstList` for the list at start-up.
    void portsListed(const QStringList &ports, bool firstList);

private:
    void buildBootEntry();
    void showBootEntryFields();
    void rememberBootEntry();
    QString chosenPortName() const;
    // The user's port from now on, typed or picked from the scan's list.
    void prefer(const QString &port);

    Form ui;
    LogPane &log;
    // The user's port: chosen whenever it is listed, waited for while it is not.
    QString preferredPort;
    // Typed rather than listed: whether it is there is asked of the system.
    bool preferredTyped = false;
    QStringList scannedPorts;
    QComboBox *bootEntry = nullptr;
    QLineEdit *bootSequence = nullptr;
    QLineEdit *exitSequence = nullptr;
    QLabel *bootSequenceLabel = nullptr;
    QLabel *exitSequenceLabel = nullptr;
};
