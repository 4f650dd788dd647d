/*
 * Calls the handlers of a clickable label control directly and checks its state flags, the signals
 * it sends and the pixels it paints. Mouse moves and clicks are passed in as plain points, so no
 * real pointer is needed, and the timer step is called by hand. Painted results go through grab,
 * whose green background marks the pixels the control left alone. Pictures are registered through
 * a static call, so the tests use picture ids that do not overlap.
 */
#include "core/lists/AdvStatic.h"
#include "platform/sys/AppPaths.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// DrawChildren without the window background flag keeps Qt from filling the widget first, so green
// survives wherever the control itself paints nothing.
QImage grab(CAdvStatic &s)
{
    QImage img(s.size(), QImage::Format_RGB32);
    img.fill(Qt::green);
    s.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}
} // namespace

TEST(AdvStatic, HoverWayOneUnderlinesAndAClickSendsTheCommand)
{
    QWidget parent;
    parent.resize(200, 100);
    CAdvStatic s(&parent, 1234);
    s.setGeometry(10, 10, 40, 16);
    s.SetText(QStringLiteral(u"帮助"));
    s.SetTxtClr(QColor(5, 11, 248));
    EXPECT_EQ(s.GetMOCursor(), nullptr);
    s.SetHLWay(1);
    ASSERT_NE(s.GetMOCursor(), nullptr);
    EXPECT_EQ(s.GetMOCursor()->shape(), Qt::PointingHandCursor);

    s.OnMouseMove(QPoint(5, 5));
    EXPECT_TRUE(s.IsMouseInside());
    EXPECT_TRUE(s.IsHoverActive());
    EXPECT_TRUE(s.HasCapture());
    // QRect built from two points includes both corners. For a control of 40 by 16 the last column
    // is 39 and the last row 15, hence the right edge 40 and the bottom 16.
    grab(s);
    // the default underline: 2 left of the control to 1 right of it, one below its bottom
    EXPECT_EQ(s.GetUnderLineRect(), QRect(QPoint(-2, 0), QPoint(40, 16)));

    QSignalSpy spy(&s, &CAdvStatic::command);
    s.OnLButtonUp(QPoint(5, 5));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1234);
    EXPECT_TRUE(s.IsHoverActive()); // still over it: the hover look comes back

    s.OnMouseMove(QPoint(100, 5));
    EXPECT_FALSE(s.IsMouseInside());
    EXPECT_FALSE(s.IsHoverActive());
    EXPECT_FALSE(s.HasCapture());
    // In the parent's coordinates the left edge is 10 - 2 = 8 and the width 2 + 40 + 1 = 43.
    // Eighteen rows from 10 reach row 27, which takes in the underline at 10 + 16 = 26.
    EXPECT_EQ(s.GetLastRestoreRect(), QRect(8, 10, 43, 18)); // the parent's strip around it
}

TEST(AdvStatic, WayZeroAndDisabledControls)
{
    CAdvStatic s(nullptr, 7);
    s.resize(30, 20);
    s.OnMouseMove(QPoint(2, 2));
    EXPECT_TRUE(s.HasCapture());
    EXPECT_EQ(s.GetMOCursor(), nullptr);
    QSignalSpy spy(&s, &CAdvStatic::command);
    // Without a hover way there is no hand cursor, yet the click still sends the command.
    s.OnLButtonUp(QPoint(2, 2));
    EXPECT_EQ(spy.count(), 1);
    s.OnMouseMove(QPoint(50, 2));

    CAdvStatic off(nullptr, 8);
    off.resize(30, 20);
    off.SetHLWay(4);
    // Hover way 4 is set first, so the checks show that the disabled state outranks it.
    off.EnableWindow(0);
    off.OnMouseMove(QPoint(2, 2));
    EXPECT_FALSE(off.IsHoverActive());
    EXPECT_FALSE(off.HasCapture());
    EXPECT_FALSE(off.isEnabled());
}

TEST(AdvStatic, BitmapsTransparencyHoverBitmapAndJump)
{
    QImage normal(8, 8, QImage::Format_RGB32);
    normal.fill(Qt::white);
    // One red pixel on white lets a single picture show both a drawn and a left-out colour.
    normal.setPixel(1, 1, qRgb(255, 0, 0));
    QImage hover(8, 8, QImage::Format_RGB32);
    hover.fill(Qt::blue);
    CAdvStatic::RegisterBitmap(9001, normal);
    CAdvStatic::RegisterBitmap(9002, hover);

    CAdvStatic s;
    s.resize(10, 10);
    s.SetBmpID(9001);
    QImage img = grab(s);
    EXPECT_EQ(QColor(img.pixel(1, 1)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(img.pixel(4, 4)), QColor(Qt::green)); // white left out
    s.SetBmpTrans(0);
    img = grab(s);
    EXPECT_EQ(QColor(img.pixel(4, 4)), QColor(Qt::white));

    CAdvStatic h;
    h.resize(10, 10);
    h.SetBmpIDForMove(9002);
    h.SetHLWay(4);
    img = grab(h);
    EXPECT_EQ(QColor(img.pixel(4, 4)), QColor(Qt::green)); // empty until the mouse enters
    h.OnMouseMove(QPoint(3, 3));
    img = grab(h);
    EXPECT_EQ(QColor(img.pixel(4, 4)), QColor(Qt::blue));

    CAdvStatic j;
    j.resize(20, 20);
    j.SetBmpOrg(QPoint(5, 5));
    j.SetHLWay(2);
    j.OnMouseMove(QPoint(3, 3));
    // Way 2 lifts the picture by 3, from y 5 to y 2. The timer step puts it back and ends the
    // hover look although the mouse is still inside.
    EXPECT_EQ(j.GetBmpOrg(), QPoint(5, 2));
    j.OnTimer(1);
    EXPECT_EQ(j.GetBmpOrg(), QPoint(5, 5));
    EXPECT_FALSE(j.IsHoverActive());
    EXPECT_TRUE(j.IsMouseInside());
}

TEST(AdvStatic, UnregisteredIdsAreTheInstalledPictures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString saved = kp::sys::AppPaths::appFolder();
    kp::sys::AppPaths::setAppFolder(dir.path());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("interface/bmp")));
    QImage installed(6, 6, QImage::Format_RGB32);
    installed.fill(qRgb(0, 128, 0));
    ASSERT_TRUE(installed.save(dir.path() + QStringLiteral("/interface/bmp/9101.png")));
    // The registered picture is blue and the file of the same id red, so one pixel tells which
    // source was used.
    QImage registered(6, 6, QImage::Format_RGB32);
    registered.fill(qRgb(0, 0, 200));
    CAdvStatic::RegisterBitmap(9102, registered);
    QImage other(6, 6, QImage::Format_RGB32);
    other.fill(qRgb(200, 0, 0));
    ASSERT_TRUE(other.save(dir.path() + QStringLiteral("/interface/bmp/9102.png"))); // the registered one wins

    CAdvStatic s;
    s.resize(6, 6);
    s.SetBmpID(9101);
    EXPECT_EQ(QColor(grab(s).pixel(2, 2)), QColor(0, 128, 0));
    s.SetBmpID(9103); // neither registered nor installed: nothing drawn
    EXPECT_EQ(QColor(grab(s).pixel(2, 2)), QColor(Qt::green));
    s.SetBmpID(9102);
    EXPECT_EQ(QColor(grab(s).pixel(2, 2)), QColor(0, 0, 200));
    s.SetBmpID(0);
    EXPECT_EQ(QColor(grab(s).pixel(2, 2)), QColor(Qt::green));
    kp::sys::AppPaths::setAppFolder(saved);
}
