// Tovask: edits the login configuration of the application folder (the current folder, or
// the folder given with --app).
#include "TovaskDialog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovask"));
    QCommandLineParser p;
    p.addHelpOption();
    QCommandLineOption appDir(QStringLiteral("app"), QStringLiteral("application folder"), QStringLiteral("folder"));
    p.addOption(appDir);
    p.process(app);
    const QString folder = p.isSet(appDir) ? p.value(appDir) : QDir::currentPath();
    TovaskDialog dlg(QDir(folder).absolutePath());
    dlg.show();
    return dlg.exec() == QDialog::Accepted ? 0 : 1;
}
