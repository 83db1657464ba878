#include "window/LanguageButton.h"

#include "base/Language.h"
#include "base/Tr.h"
#include "base/UserState.h"
#include "window/LogPane.h"
#include "window/WindowState.h"

#include <QActionGroup>
#include <QMenu>

using namespace WindowState;

LanguageButton::LanguageButton(LogPane &log, QWidget *parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("btnLanguage"));
    setFixedSize(32, 32);
    setToolTip(Tr::tr("界面语言"));
    setStyleSheet(QStringLiteral("#btnLanguage{color:#FFA500;font-weight:bold;font-size:18px;}"
                                 "#btnLanguage::menu-indicator{image:none;width:0px;}"));
    const QString chosen = UserState::value(kStateLanguage).toString();
    setText(installedLanguage() == Language::Chinese ? QStringLiteral("中") : QStringLiteral("EN"));
    auto *menu = new QMenu(this);
    auto *group = new QActionGroup(menu);
    // Each language is offered under its own name, and logged under this one's.
    struct Choice {
        QString code; // kept in the state file; none: the locale's
        QString ownName;
        QString nameHere;
    };
    const Choice choices[] = {{QString(), Tr::tr("跟随系统"), Tr::tr("跟随系统")},
                              {languageCode(Language::Chinese), QStringLiteral("中文"), Tr::tr("中文")},
                              {languageCode(Language::English), QStringLiteral("English"), Tr::tr("英语")}};
    for (const Choice &choice : choices) {
        QAction *action = menu->addAction(choice.ownName);
        action->setCheckable(true);
        action->setChecked(choice.code == chosen);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [&log, choice] {
            UserState::setValue(kStateLanguage, choice.code);
            log.success(Tr::tr("界面语言已设为%1，重新启动VMISP后生效").arg(choice.nameHere));
        });
    }
    setMenu(menu);
}
