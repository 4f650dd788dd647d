// The page tests of the page texts: the reused page with the texts built at start-up, and real
// key and mouse input on its elements.
#pragma once

#include "core/base/KpCoreServices.h"
#include "core/forms/PageText.h"
#include "tests/common/PageTest.h"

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
    void mouseClick(const QString &selector, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseClick(keyTarget(), b, {}, centre(selector));
        settle();
    }
    // Two steps: the engine may take a single move right after a click for the click's own.
    void mouseMove(const QString &selector)
    {
        const QPoint p = centre(selector);
        QTest::mouseMove(keyTarget(), p + QPoint(1, 1));
        QTest::qWait(20);
        QTest::mouseMove(keyTarget(), p);
        settle();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(keyTarget(), k, m);
        settle();
    }
    // Lets the engine handle the input sent so far.
    void settle()
    {
        QTest::qWait(60);
        doc().evaluate(QStringLiteral("1"));
    }
    QString val(const QString &name) { return js(QStringLiteral("document.getElementsByName('%1')[0].value").arg(name)); }
};

} // namespace pagefix
