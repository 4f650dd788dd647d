// The views in the real browser engine inside the main frame, on SQLite and PostgreSQL: the template
// database, the build's field definitions and pictures in a temporary application folder, the
// program's services, the core view templates, the initial manager logged in with every right on the
// objects a test names; data objects opened by the frame's ProcDOCmd, typed into as the user does.
#pragma once

#include "app/Catalogue.h"
#include "app/MainFrame.h"
#include "app/KpMoney.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/shell/KpDocTemplate.h"
#include "core/base/KpHookerServices.h"
#include "core/shell/KpMainFrame.h"
#include "core/shell/SOInfo.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/forms/HtmlUtil.h"
#include "core/lists/AdvListCtrl.h"
#include "core/lists/LeftNavBar.h"
#include "core/query/DlgFkInfo.h"
#include "core/views/CtrlAndWBView.h"
#include "core/views/LVStatView.h"
#include "platform/html/WebDocument.h"
#include "platform/sys/AppPaths.h"
#include "platform/win/MessageBoxService.h"
#include "tests/app/ProgramFolder.h"
#include "tests/common/EventPump.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PageTest.h"
#include "tests/common/TemplateAgentTest.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace kp::test {

class FramePageTest : public TemplateAgentTest
{
protected:
    // The database `name` (the `reset` statements empty PostgreSQL's shared copy), the frame shown
    // at width x height; `granted` get every right.
    void SetUpFrame(const QString &name, const QStringList &reset, const QList<quint32> &granted, int width = 1100,
                    int height = 760)
    {
        SetUpTemplateAgent(name, reset);
        setUpFrameOnDb(granted, width, height);
    }
    // The same on a fresh copy of the seeded database (the base records; TestDb::PrepareSeededDb).
    void SetUpSeededFrame(const QString &name, const QList<quint32> &granted, int width = 1100, int height = 760)
    {
        SetUpSeededAgent(name);
        setUpFrameOnDb(granted, width, height);
    }
    void setUpFrameOnDb(const QList<quint32> &granted, int width, int height)
    {
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString out = buildDir() + QStringLiteral("/appdata");
        for (const char *d : {"interface", "datadefine", "config"})
            copyTree(out + u'/' + QString::fromLatin1(d), app.path() + u'/' + QString::fromLatin1(d));
        QDir(app.path()).mkpath(QStringLiteral("temp"));
        kp::sys::AppPaths::setAppFolder(app.path());
        kp::html::WebDocument::setResourceRoot(app.path());
        KP_Services() = KpCoreServices();
        KP_HookerServices() = KpHookerServices();
        KP_InstallServices();
        KP_Services().buildPageTexts();
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
        KP_AllocDODefines(KP_DO_COUNT);
        KP_SetCoreTemplate(KP_VK_SINGLE, new CKpCoreMDTemplate(KP_VK_SINGLE, QStringLiteral("CSingleTableView")));
        KP_SetCoreTemplate(KP_VK_BILL, new CKpCoreMDTemplate(KP_VK_BILL, QStringLiteral("CMainDetailView")));
        // The initial manager is logged in.
        g_strCurrUserID = QStringLiteral("admin");
        g_strCurrUserName = QStringLiteral("系统管理员");
        grantedDOs = granted;
        for (quint32 d : grantedDOs)
            g_arrViewAttr[d].granted = KP_RIGHT_MASK;
        // Idle also means no list of a window still loading.
        listsIdle = AddIdleCondition([] {
            for (QWidget *w : QApplication::topLevelWidgets())
                for (CAdvListCtrl *l : w->findChildren<CAdvListCtrl *>())
                    if (!l->CanDestroy())
                        return QStringLiteral("a list loads its rows");
            return QString();
        });
        frame = makeFrame();
        frame->resize(width, height);
        frame->show();
        unansweredBefore = kp::html::WebDocument::unansweredCalls();
    }
    // The user manages these projects (id, name pairs) until the test ends.
    void SetUserProjects(const QStringList &idNames)
    {
        if (!projectsSet)
            savedProjects = g_arrSOSelList;
        projectsSet = true;
        g_arrSOSelList = idNames;
        KP_RebuildSOSelLists();
    }
    // Statistics open in the program's statistics view until the test ends.
    void UseStatView()
    {
        KP_SetCoreTemplate(KP_VK_STAT, new CKpCoreMDTemplate(KP_VK_STAT, QStringLiteral("CLVStatView")));
        statView = true;
    }
    void TearDown() override
    {
        if (projectsSet) {
            g_arrSOSelList = savedProjects;
            KP_RebuildSOSelLists();
            projectsSet = false;
        }
        if (statView)
            KP_SetCoreTemplate(KP_VK_STAT, nullptr);
        statView = false;
        // Every call to a page got its answer in time (none waited for the guard).
        if (frame)
            EXPECT_EQ(kp::html::WebDocument::unansweredCalls(), unansweredBefore) << "a page call waited for the guard";
        delete frame;
        frame = nullptr;
        if (listsIdle) {
            RemoveIdleCondition(listsIdle);
            listsIdle = 0;
        }
        KP_SetCoreTemplate(KP_VK_SINGLE, nullptr);
        KP_SetCoreTemplate(KP_VK_BILL, nullptr);
        for (quint32 d : grantedDOs)
            g_arrViewAttr[d].granted = 0;
        g_strCurrUserID.clear();
        g_strCurrUserName.clear();
        KP_FreeDODefines();
        KP_Services() = KpCoreServices();
        KP_HookerServices() = KpHookerServices();
        TemplateAgentTest::TearDown();
    }

    // The frame the tests run in (the program's own for its commands).
    virtual CKpMainFrame *makeFrame() { return new CKpMainFrame; }
    // The program's own main frame with its bars (the navigation bar among them), for makeFrame.
    static CKpMainFrame *programFrameWithBars()
    {
        auto *f = new CMainFrame;
        f->LoadFrame();
        return f;
    }
    // A script's answer on the navigation bar's page; empty when it gives none.
    static QString barJs(CLeftNavBar *bar, const QString &script)
    {
        const QVariant v = bar->document()->evaluate(script);
        return v.isValid() ? v.toString() : QString();
    }
    // The frame's navigation bar with its page loaded as the login loads it; null without a bar.
    CLeftNavBar *loadNavBar()
    {
        CLeftNavBar *bar = KP_FrameNavBar(frame);
        EXPECT_TRUE(bar);
        if (!bar)
            return nullptr;
        EXPECT_EQ(bar->LoadNavPage(), 1);
        // the top bar's page too, as the login loads it after the navigation bar's
        if (KP_Services().loadTopBarPage)
            KP_Services().loadTopBarPage(frame);
        EXPECT_TRUE(pumpUntil([&] { return barJs(bar, QStringLiteral("typeof OnClickNode")) == QLatin1String("function"); }, kPageIdleCapMs));
        SettlePage();
        return bar;
    }
    // Clicks the bar's nodes in turn, each one there.
    static void clickNodes(CLeftNavBar *bar, const QStringList &ids)
    {
        for (const QString &id : ids) {
            EXPECT_EQ(barJs(bar, QStringLiteral("!!document.getElementById('%1')").arg(id)), QLatin1String("true")) << qPrintable(id);
            barJs(bar, QStringLiteral("document.getElementById('%1').click()").arg(id));
            SettlePage();
        }
    }
    // The node's icon under its module's node clicked on the frame's navigation bar, as the user does
    // (the bar's page loaded and the module opened first when they are not); the view it opened once its
    // page has that control and has started.
    CCtrlAndWBView *openFromNavBar(const QString &module, const QString &node, const char *firstInput)
    {
        CLeftNavBar *bar = KP_FrameNavBar(frame);
        EXPECT_TRUE(bar);
        if (!bar || (barJs(bar, QStringLiteral("typeof OnClickNode")) != QLatin1String("function") && !loadNavBar()))
            return nullptr;
        if (barJs(bar, QStringLiteral("(function(){var c=document.getElementById('%1Ctnt');return !c||c.style.display=='none';})()").arg(module))
            == QLatin1String("true"))
            clickNodes(bar, {module});
        CKpChildFrame *before = frame->ActiveChildFrame();
        barJs(bar, QStringLiteral("document.getElementById('%1').getElementsByTagName('img')[0].click()").arg(node));
        EXPECT_TRUE(pumpUntil([&] { return frame->ActiveChildFrame() && frame->ActiveChildFrame() != before; }, kPageIdleCapMs));
        auto *v = frame->ActiveChildFrame() ? qobject_cast<CCtrlAndWBView *>(frame->ActiveChildFrame()->GetView()) : nullptr;
        EXPECT_TRUE(v);
        if (v)
            EXPECT_TRUE(waitInput(v, firstInput));
        return v;
    }

    // Opens the data object as the frame does (with an open parameter as another view passes it:
    // a record key opens the modify page); the view once its page stands.
    template <class View>
    View *openDO(quint32 doid, const char *firstInput, const _stViewOpenParam *param = nullptr)
    {
        if (param)
            frame->ProcDOCmdEx(doid, param);
        else
            frame->ProcDOCmd(doid);
        CKpChildFrame *child = frame->ActiveChildFrame();
        EXPECT_TRUE(child);
        auto *v = child ? qobject_cast<View *>(child->GetView()) : nullptr;
        EXPECT_TRUE(v) << "no view of the expected class for " << doid;
        if (!v)
            return nullptr;
        // typed values go in after the page's start-up script, which fills the presets
        EXPECT_TRUE(waitInput(v, firstInput));
        return v;
    }
    // Waits for the page's form to hold that control and to have run its start-up script.
    static bool waitInput(CCtrlAndWBView *v, const char *input, int ms = kPageIdleCapMs)
    {
        const bool ok = pumpUntil([&] {
            return js(v, QStringLiteral("!!(window.frmMain && frmMain.%1 && frmMain.beInited && frmMain.beInited.value == '1')")
                             .arg(QLatin1String(input))) == QLatin1String("true");
        }, ms);
        return ok && SettlePage();
    }
    static QString js(CCtrlAndWBView *v, const QString &script)
    {
        const QVariant r = v->GetBrowser()->document()->evaluate(script);
        return r.isValid() ? r.toString() : QString();
    }
    // Types a value as the user does: the control gets it, then its change handlers run.
    static void typeInto(CCtrlAndWBView *v, const QString &name, const QString &value)
    {
        EXPECT_EQ(js(v, QStringLiteral("(function(){var c=frmMain.elements['%1']; c.focus(); c.value='%2'; "
                                       "if(c.onchange) c.onchange(); if(c.onblur) c.onblur(); return 1;})()")
                            .arg(name, kp::html::escapeJsString(value))),
                  QStringLiteral("1"))
            << qPrintable(name);
    }
    static void typeInto(CCtrlAndWBView *v, const char *name, const QString &value)
    {
        typeInto(v, QString::fromLatin1(name), value);
    }
    static void click(CCtrlAndWBView *v, const char *id)
    {
        js(v, QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
    }
    // The first column of each row of the statement.
    QStringList rows(const QString &sql)
    {
        CKpRs rs;
        QStringList out;
        EXPECT_TRUE(rs.GetRs(sql)) << qPrintable(sql);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString a;
            rs.GetFldVal(short(0), a);
            out << a;
        }
        return out;
    }
    // Rows of a statement as "a|b|c", numbers written shortest.
    QStringList table(const QString &sql)
    {
        CKpRs rs;
        QStringList out;
        EXPECT_TRUE(rs.GetRs(sql)) << qPrintable(sql);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList cells;
            for (int i = 0; i < rs.GetFldCount(); ++i) {
                QString v;
                rs.GetFldVal(short(i), v);
                bool ok = false;
                const KpMoney m = KpMoney::fromDb(v, &ok);
                cells << (v.isEmpty() || !ok ? v : m.toString());
            }
            out << cells.join(u'|');
        }
        return out;
    }
    // Saves the page with its link; the continue question answered with Yes.
    void saveAndContinue(CCtrlAndWBView *v)
    {
        MessageBoxScript boxes;
        boxes.answer(IDYES);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！\n\n是否清空当前内容并继续录入下条数据？"))
            << qPrintable(boxes.texts().join(u'|'));
        // Yes: an empty input page again.
        EXPECT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_INPUT && js(v, QStringLiteral("frmMain.beInited.value")) == QLatin1String("1"); }, kPageIdleCapMs));
        SettlePage();
    }
    // Saves the page with its link while the page calls `silent` accepts get no answer (a short guard): the
    // boxes the save showed, answered OK. The calls it left unanswered are not counted against the test.
    QStringList saveUnanswered(CCtrlAndWBView *v, std::function<bool(const QString &)> silent)
    {
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        const int before = kp::html::WebDocument::unansweredCalls();
        kp::html::WebDocument::setSilentCallsForTest(std::move(silent), 100);
        click(v, "a_save");
        const bool shown = pumpUntil([&] { return boxes.count() >= 1; }, kp::test::kPageIdleCapMs);
        kp::html::WebDocument::setSilentCallsForTest(nullptr);
        EXPECT_TRUE(shown);
        EXPECT_GT(kp::html::WebDocument::unansweredCalls(), before) << "no page call was left unanswered";
        unansweredBefore += kp::html::WebDocument::unansweredCalls() - before;
        SettlePage();
        return boxes.texts();
    }
    // Reads of the values (the attributes still answer).
    static bool valueColumnRead(const QString &script)
    {
        return script.startsWith(QLatin1String("__kp.column('value'"));
    }
    // Reads of attributes other than the values (the snapshot of the values still answers).
    static bool attributeColumnRead(const QString &script)
    {
        return script.startsWith(QLatin1String("__kp.column(")) && !script.startsWith(QLatin1String("__kp.column('value'"));
    }
    // Closes every tab of the frame, leaving unsaved pages without saving.
    void closeTabs()
    {
        MessageBoxScript leave;
        leave.answerRest(IDNO);
        for (CKpChildFrame *f : frame->ChildFrames())
            f->close();
        EXPECT_TRUE(pumpUntil([&] { return frame->ChildFrames().isEmpty(); }, kPageIdleCapMs)) << "a tab stays open";
        SettlePage();
    }
    // Saves the page with its link; the continue question answered with No: an input page becomes the
    // saved record's modify page, a batch page stays.
    static void saveAndStay(CCtrlAndWBView *v)
    {
        const bool batch = v->m_nCurrMode == KP_PM_BATINP;
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！\n\n是否清空当前内容并继续录入下条数据？"))
            << qPrintable(boxes.texts().join(u'|'));
        if (!batch) {
            EXPECT_TRUE(modifyPageStands(v));
        }
    }
    // The modify page stands (after opening a row or a modify save).
    static bool modifyPageStands(CCtrlAndWBView *v)
    {
        return pumpUntil([&] { return v->m_nCurrMode == KP_PM_MODIFY && js(v, QStringLiteral("frmMain.beInited.value")) == QLatin1String("1"); },
                         kPageIdleCapMs);
    }
    // Saves a new bill with its link, the continue question answered No; the bill's key on the page.
    static QString saveNew(CCtrlAndWBView *v, const char *keyInput)
    {
        MessageBoxScript boxes;
        boxes.answer(IDNO);
        click(v, "a_save");
        EXPECT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kPageIdleCapMs));
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("保存成功！\n\n是否清空当前内容并继续录入下条数据？")});
        EXPECT_TRUE(modifyPageStands(v));
        SettlePage();
        return js(v, QStringLiteral("frmMain.%1.value").arg(QLatin1String(keyInput)));
    }
    // Saves the modify page with its link: "保存成功！", then the rebuilt page.
    static void saveModified(CCtrlAndWBView *v)
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK);
        click(v, "a_save");
        ASSERT_TRUE(pumpUntil([&] { return boxes.count() == 1; }, kPageIdleCapMs));
        EXPECT_EQ(boxes.last().text, QStringLiteral("保存成功！"));
        ASSERT_TRUE(modifyPageStands(v));
        SettlePage();
    }
    // Opens the statistic as the frame does and runs it with the empty conditions; the view on its result
    // page (null when it did not get there). The statistics template is the test's to set.
    CLVStatView *runStat(quint32 doid)
    {
        frame->ProcDOCmd(doid);
        auto *stat = qobject_cast<CLVStatView *>(frame->ActiveChildFrame() ? frame->ActiveChildFrame()->GetView() : nullptr);
        EXPECT_TRUE(stat) << "no statistics view for " << doid;
        if (!stat || !pumpUntil([&] { return js(stat, QStringLiteral("!!window.frmMain && document.readyState")) == QLatin1String("complete"); }, kPageIdleCapMs))
            return nullptr;
        SettlePage();
        js(stat, QStringLiteral("onStat(1,1)"));
        if (!pumpUntil([&] { return stat->m_nPageMode == 5; }, kPageIdleCapMs))
            return nullptr;
        SettlePage();
        return stat;
    }
    // "query" with the page's query-all entry; the list's rows once loaded.
    int queryAll(CCtrlAndWBView *v)
    {
        js(v, QStringLiteral("onClear(true);onQuery(1,1)"));
        // the list's statement run and its rows all read
        EXPECT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_QUERY && v->GetList()->CanDestroy(); }, kPageIdleCapMs));
        SettlePage();
        return v->GetList()->GetItemCount();
    }
    // Opens the list's row as Enter does; the modify page once it stands.
    static void openRow(CCtrlAndWBView *v, int row)
    {
        CAdvListCtrl *list = v->GetList();
        list->clearSelection();
        list->SetSelectedItem(row, 1);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_TRUE(pumpUntil([&] { return v->m_nCurrMode == KP_PM_MODIFY && js(v, QStringLiteral("frmMain.beInited.value")) == QLatin1String("1"); }, kPageIdleCapMs));
        SettlePage();
    }
    // Whether some cell of the list's row shows that text.
    static bool listRowShows(CCtrlAndWBView *v, int row, const QString &text)
    {
        for (int c = 0; c < v->GetList()->GetColumnCount(); ++c)
            if (v->GetList()->GetItemText(row, c) == text)
                return true;
        return false;
    }
    void deleteAll(CCtrlAndWBView *v)
    {
        MessageBoxScript boxes;
        boxes.answer(IDOK).answer(IDOK);
        js(v, QStringLiteral("onSelectAll()"));
        SettlePage();
        js(v, QStringLiteral("onDelete()"));
        EXPECT_TRUE(pumpUntil([&] { return v->GetList()->GetItemCount() == 0; }, kPageIdleCapMs));
        EXPECT_EQ(boxes.texts(),
                  (QStringList{QStringLiteral("记录被删除后无法恢复，确定要删除选中的记录吗？"), QStringLiteral("删除成功！")}));
    }
    // Closes every tab; a page left with input (a case that does not save) is closed without saving.
    void closeAll()
    {
        kp::test::MessageBoxScript leave;
        leave.answerRest(IDNO);
        for (CKpChildFrame *f : frame->ChildFrames())
            f->close();
        EXPECT_TRUE(pumpUntil([&] { return frame->ChildFrames().isEmpty(); }, kPageIdleCapMs)) << "a tab stays open";
        SettlePage();
    }
    static void expectNoScriptErrors(CCtrlAndWBView *v)
    {
        EXPECT_TRUE(v->GetBrowser()->document()->scriptErrors().isEmpty())
            << qPrintable(v->GetBrowser()->document()->scriptErrors().join(u'\n'));
    }
    // Double-clicks the control and takes the picker's row that shows `text` in one of its cells (no row
    // when none does), the dialog saved as the screenshot `picture`; the rows the picker listed, each as
    // its cells joined by "|".
    QStringList pickRow(CCtrlAndWBView *v, const QString &control, const QString &text, const QString &picture)
    {
        QStringList listed;
        bool done = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *d = qobject_cast<CDlgFkInfo *>(QApplication::activeModalWidget());
            if (done || !d || !d->isVisible() || !d->CandList() || d->CandList()->GetLoadState() == 0)
                return;
            done = true;
            poll.stop();
            SettlePage();
            CAdvListCtrl *list = d->CandList();
            int row = -1;
            for (int r = 0; r < list->GetItemCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < list->GetColumnCount(); ++c)
                    cells << list->GetItemText(r, c);
                if (cells.contains(text))
                    row = r;
                listed << cells.join(u'|');
            }
            EXPECT_TRUE(SaveScreenshot(d, picture));
            list->clearSelection();
            if (row >= 0) {
                list->SetSelectedItem(row, 1);
                d->OnOK();
            } else {
                d->reject();
            }
        });
        poll.start();
        js(v, QStringLiteral("frmMain.elements['%1'].ondblclick()").arg(control));
        EXPECT_TRUE(pumpUntil([&] { return done; }, kPageIdleCapMs)) << "no picker on " << qPrintable(control);
        poll.stop();
        SettlePage();
        return listed;
    }
    // A screenshot name with the database kind.
    QString shot(const QString &name) const
    {
        return name + (pg() ? QStringLiteral("_pg") : QStringLiteral("_sqlite"));
    }

    CKpMainFrame *frame = nullptr;
    QList<quint32> grantedDOs;
    int unansweredBefore = 0;
    int listsIdle = 0;
    QStringList savedProjects;
    bool projectsSet = false;
    bool statView = false;
};

} // namespace kp::test
