// What the tests that start the program share: the build's folder, an application folder laid out
// from the build's appdata, a plain page view to open data objects in, and a hand on the login dialog.
#pragma once

#include "core/shell/DlgLogin.h"
#include "core/shell/KpDocTemplate.h"

#include <QApplication>
#include <QTimer>
#include <functional>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QWidget>

namespace kp::test {

inline QString buildDir()
{
    return qEnvironmentVariable("KP_BINARY_DIR");
}

inline void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString rel = QDir(from).relativeFilePath(f);
        QDir().mkpath(QFileInfo(to + QLatin1Char('/') + rel).path());
        QFile::copy(f, to + QLatin1Char('/') + rel);
    }
}

class PageView : public QWidget, public CKpDOView
{
public:
    using QWidget::QWidget;
    int ViewFamily() const override { return KP_VF_PAGE; }
};

// Runs the action on the login dialog as soon as it is up (it runs modally inside the program).
inline void OnLoginDialog(std::function<void(CDlgLogin *)> action)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        auto *dlg = qobject_cast<CDlgLogin *>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible() || !dlg->IsInitialised())
            return;
        timer->stop();
        timer->deleteLater();
        action(dlg);
    });
    timer->start();
}

} // namespace kp::test
