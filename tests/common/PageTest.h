// The shared fixture of the page tests (files ending in _pagetest.cpp, run under Xvfb): one browser
// engine per program, a temporary application folder as the pages' resource root, one page document
// reused by every case, the page commands that reach the host, and screenshots into the build folder.
#pragma once

#include "platform/html/WebDocument.h"
#include "tests/common/MessageBoxScript.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>

class QMainWindow;
class QPixmap;
class QWidget;

namespace kp::test {

// What every page test of a program shares; made on first use, destroyed when the tests end
// (before the Qt application).
class PageEnv
{
public:
    // The temporary application folder, with "interface/image"; it is the pages' resource root.
    static QString appFolder();
    // The window that shows the reused page, 800 x 600, shown.
    static QMainWindow *window();
    // The reused page document, ready (its blank document loaded).
    static kp::html::WebDocument *page();
    // Writes a plain picture "interface/image/<name>" into the application folder (PNG content).
    static void addImage(const QString &name, QSize size = QSize(16, 16), QColor colour = QColor(240, 200, 40));
    // Puts the program's drawn pictures (the build's appdata/interface/image) into the application folder;
    // the number of files copied.
    static int addBuiltImages();
    // Frees what was made (called when the tests end).
    static void destroy();
};

// Folder of the screenshots: <build>/screenshots (KP_BINARY_DIR), made when missing.
QString ScreenshotDir();
// Saves the widget's picture as <ScreenshotDir>/<name>.png once the pages are idle and the shown ones
// inside the widget painted a frame after that; true when saved.
// A shown browser view of no page document (a plain web page) still one colour in the picture is grabbed
// again, for at most kBlankFrameCapMs (a page blank by itself is saved so after that).
bool SaveScreenshot(QWidget *widget, const QString &name);
constexpr int kBlankFrameCapMs = 3000;
// Whether a browser view of no page document, shown inside `widget` with an address loaded, is one colour
// over its whole view in `shot` (a picture of `widget`).
bool ShownPageBlank(QWidget *widget, const QPixmap &shot);

// How long SettlePage waits for the pages to become idle before it fails the test.
constexpr int kPageIdleCapMs = 30000;
// Waits until every page is idle: the events posted so far delivered; on every page document (but those
// the caller runs inside: a call, a command or a message box of theirs under way) no command waiting or
// running, no call in flight, the document loaded and its timeouts shorter than a second run; and every
// condition added by AddIdleCondition holding. Fails the test (false) when that does not come within
// kPageIdleCapMs. The argument is not used (it was a fixed time).
bool SettlePage(int unused = 0);
// A further part of being idle for SettlePage: the function says what is still under way (empty when
// nothing is). Holds until RemoveIdleCondition(the id returned).
int AddIdleCondition(std::function<QString()> underWay);
void RemoveIdleCondition(int id);
// Waits until the page got `count` more input events of that kind ("keyup", "mouseup", "mousemove", ...)
// than `before` (from InputsSeen before the input was sent), then until the pages are idle; fails the
// test when that does not come within kPageIdleCapMs.
int InputsSeen(kp::html::WebDocument &doc, const char *kind);
bool WaitInputs(kp::html::WebDocument &doc, const char *kind, int before, int count = 1);

// Fixture over the reused page: records every page command that reaches the host (cancelling it
// while cancelAll is set) and checks that no script error happened in the case and that every call to a
// page got its answer in time. Message boxes go to
// the strict responder of every test program; a MessageBoxScript in the case answers them.
class PageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { PageEnv::page(); }
    void SetUp() override;
    void TearDown() override;

    kp::html::WebDocument &doc() { return *PageEnv::page(); }
    // Writes a page into the reused document; 1 on success.
    int writePage(const QString &html);
    // Waits until n commands reached the host.
    bool waitCommands(int n, int ms = 5000);
    // Clicks the element with that id in the page.
    void click(const QString &id);

    QStringList commands;
    bool cancelAll = true;
    int inHandlerPending = -1;   // commands still queued while the last one ran
    int unansweredBefore = 0;    // calls no page answered in time, before the case
};

} // namespace kp::test
