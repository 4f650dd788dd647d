// Starting programs, opening addresses in the desktop, and help pages.
#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace kp::win {

// Starts the program at path (the system's "\\" form or native) with its arguments, detached from us.
// 1 when started; pid receives its process id.
int StartProgram(const QString &path, const QStringList &args = {}, const QString &workDir = QString(),
                 qint64 *pid = nullptr);
// Runs the program and waits for it; its exit code, or -1 when it could not start, crashed or timed out.
int RunProgram(const QString &path, const QStringList &args = {}, int timeoutMs = 30000);
// The same, keeping what the program writes to its standard output.
int RunProgramOutput(const QString &path, const QStringList &args, QByteArray *output, int timeoutMs = 30000);

// Opens an http(s), "mailto:" or file address in the desktop (xdg-open). 1 when handed over;
// other schemes are refused.
int OpenUrl(const QString &url);
// Opens help/<topic>.html of the application folder in the desktop browser; 0 when there is no such page.
int OpenHelpTopic(unsigned topic);
// The page OpenHelpTopic opens.
QString HelpTopicPath(unsigned topic);

// What hands addresses to the desktop: QDesktopServices unless replaced (tests).
using UrlOpener = std::function<bool(const QUrl &)>;
void SetUrlOpener(UrlOpener opener);

} // namespace kp::win
