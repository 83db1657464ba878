#include "dialogs/AboutDialog.h"

#include "dialogs/DialogLook.h"
#include "device/protocol/ChipCatalogue.h"
#include "base/Tr.h"
#include "ui_AboutDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The first of the places an install keeps a text in, as the user finds it:
// inside the program's folder by its name there, else the whole path.
QString foundText(const QStringList &relativeToProgram)
{
    const QDir program(QCoreApplication::applicationDirPath());
    for (const QString &name : relativeToProgram) {
        const QFileInfo file(program.filePath(name));
        if (file.isFile()) {
            const QString path = QDir::cleanPath(file.absoluteFilePath());
            return QDir::toNativeSeparators(path.startsWith(program.absolutePath() + QLatin1Char('/'))
                                                ? program.relativeFilePath(path)
                                                : path);
        }
    }
    return QString();
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), ui(new Ui::AboutDialogClass)
{
    ui->setupUi(this);
    applyDialogLook(this, ui->widget);
    ui->lbVersion->setText(QStringLiteral("VMISP %1").arg(QStringLiteral(VMISP_VERSION)));
    // A Windows release keeps the texts beside the program, the Linux package
    // in its documents (Qt's are Debian's own package's there).
    const QString licence = foundText({QStringLiteral("licenses/VMISP.txt"), QStringLiteral("../share/doc/vmisp/copyright")});
    ui->lbLicence->setText(Tr::tr("以MIT许可证发布（见%1）").arg(licence.isEmpty() ? QStringLiteral("LICENSE") : licence));
    const QString qtNotice = foundText({QStringLiteral("NOTICE.txt"), QStringLiteral("../share/doc/libqt5core5a/copyright")});
    const QString qt = QString::fromLatin1(qVersion());
    ui->lbQtNotice->setText(qtNotice.isEmpty() ? Tr::tr("使用Qt %1，依GNU LGPL v3授权").arg(qt)
                                               : Tr::tr("使用Qt %1，依GNU LGPL v3授权（见%2）").arg(qt, qtNotice));
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::showEvent(QShowEvent *event)
{
    // A model not in the catalogue leaves the label's text as it was.
    if (const ChipModel *model = findChipModel(chipModel))
        ui->label_COM->setText(QString::fromLatin1(model->uartPins));
    QDialog::showEvent(event);
}

void AboutDialog::on_btnClose_clicked()
{
    close();
}
