// The page tests of the page texts: the reused page with the texts built at start-up, and real
// key and mouse input on its elements.
#pragma once

#include "core/base/KpCoreServices.h"
#include "core/forms/PageText.h"
#include "tests/common/PageTest.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEngineView>

namespace pagefix {

class PageTextFixture : public kp::test::PageTest
{
protected:
    static void SetUpTestSuite()
    {
        kp::test::PageTest::SetUpTestSuite();
        KP_InstallPageTextServices();
        KP_Services().buildPageTexts();
    }
    QString js(const QString &expr) { return doc().evaluate(expr).toString(); }
    QWidget *keyTarget()
    {
        QWebEngineView *v = doc().view();
        return v->focusProxy() ? v->focusProxy() : v;
    }
    // Centre of an element in the view's coordinates.
    QPoint centre(const QString &selector)
    {
        const QString r = js(QStringLiteral("(function(){var e=document.querySelector(\"%1\");var b=e.getBoundingClientRect();"
                                            "return JSON.stringify({x:Math.round(b.left+b.width/2),y:Math.round(b.top+b.height/2)});})()")
                                 .arg(selector));
        const QJsonObject o = QJsonDocument::fromJson(r.toUtf8()).object();
        return QPoint(o.value("x").toInt(), o.value("y").toInt());
    }
    void mouseClick(const QString &selector, Qt::MouseButton b = Qt::LeftButton) { clickAt(centre(selector), b); }
    // A click at that point once the page got it and did its work.
    void clickAt(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        const int before = kp::test::InputsSeen(doc(), "mouseup");
        QTest::mouseClick(keyTarget(), b, {}, p);
        kp::test::WaitInputs(doc(), "mouseup", before);
    }
    // Two steps: the engine may take a single move right after a click for the click's own (and now and
    // then both): moved again until the page saw the pointer at the element.
    void mouseMove(const QString &selector)
    {
        const QPoint p = centre(selector);
        const QString at = QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
        js(QStringLiteral("__kp.movedTo = ''"));   // (the pointer may stand there from before)
        const QDeadlineTimer deadline(kp::test::kPageIdleCapMs);
        bool seen = false;
        while (!seen && !deadline.hasExpired()) {
            QTest::mouseMove(keyTarget(), p + QPoint(1, 1));
            QTest::mouseMove(keyTarget(), p);
            seen = QTest::qWaitFor([&] { return js(QStringLiteral("__kp.movedTo")) == at; }, 2000);
        }
        EXPECT_TRUE(seen) << "no move to " << qPrintable(at);
        kp::test::SettlePage();
    }
    // A key with its modifiers, pressed and released, once the page got the last release and did its work.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        int releases = 1;
        for (Qt::KeyboardModifier one : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
            releases += m.testFlag(one) ? 1 : 0;
        const int before = kp::test::InputsSeen(doc(), "keyup");
        QTest::keyClick(keyTarget(), k, m);
        kp::test::WaitInputs(doc(), "keyup", before, releases);
    }
    // Types the text key by key.
    void typeKeys(const QString &text)
    {
        const int before = kp::test::InputsSeen(doc(), "keyup");
        QTest::keyClicks(keyTarget(), text);
        kp::test::WaitInputs(doc(), "keyup", before, int(text.size()));
    }
    // Only the press, or only the release, of a key.
    void keyPress(Qt::Key k)
    {
        const int before = kp::test::InputsSeen(doc(), "keydown");
        QTest::keyPress(keyTarget(), k);
        kp::test::WaitInputs(doc(), "keydown", before);
    }
    void keyRelease(Qt::Key k)
    {
        const int before = kp::test::InputsSeen(doc(), "keyup");
        QTest::keyRelease(keyTarget(), k);
        kp::test::WaitInputs(doc(), "keyup", before);
    }
    // Lets the pages finish the work asked of them.
    void settle() { kp::test::SettlePage(); }
    QString val(const QString &name) { return js(QStringLiteral("document.getElementsByName('%1')[0].value").arg(name)); }
};

} // namespace pagefix
