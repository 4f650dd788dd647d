// The fixture of the form-row page tests: a copy of the template database with the staff bill (3, its
// detail tables 4 and 5) and the quota bill (397 with 398) loaded, and the form page of those objects
// written into the reused browser page.
#pragma once

#include "app/Catalogue.h"
#include "core/base/KpCatalog.h"
#include "core/base/KpCoreServices.h"
#include "core/base/KpDOHooker.h"
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/data/KpGlobals.h"
#include "core/data/KpRs.h"
#include "core/base/DataDefine.h"
#include "core/base/DetailNames.h"
#include "core/forms/FormEnv.h"
#include "core/forms/FormRows.h"
#include "core/forms/PageScripts.h"
#include "core/forms/PageText.h"
#include "core/views/MainDetailUtil.h"
#include "tests/common/FieldList.h"
#include "tests/common/MessageBoxScript.h"
#include "tests/common/PageTest.h"
#include "tests/common/PageTestDb.h"
#include "tests/common/TestDb.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>

namespace formrows_pagetest {

using kp::test::PageEnv;

// Marks the stored education row of one key read-only.
class EduHooker : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &) override
    {
        // value(0) gives an empty string for an empty list instead of failing. An unset roKey
        // equals that empty string too, so set roKey before the hooker is put to use.
        return cmd == KpHookCmd::isDetRecUpdRO && in.value(0) == roKey ? 1 : 0;
    }
    QString roKey;
};

enum : quint32 { DO_STAFF = 3, DO_STAFF_EDU = 4, DO_STAFF_JOB = 5, DO_QUOTA = 397, DO_QUOTA_DET = 398 };

// A test usually builds the HTML with detailTable() and page(), writes it with show(), and then
// reads or types through js(), val() and type(). SetUp changes several program globals, and
// TearDown has to put each of them back.
class RowsPage : public kp::test::FormPageTest
{
protected:
    void SetUp() override
    {
        kp::test::PageTest::SetUp();
        ASSERT_TRUE(app.isValid());
        // Kept before the database is opened, so that TearDown can restore the path even when the
        // opening fails.
        saved = g_strAppPath;
        // The helper returns a text, and an empty one means success; on failure the assertion
        // prints what it returned.
        ASSERT_EQ(kp::test::OpenPageTestDb(app.path(), QStringLiteral("rowspage"), log, agent), QString());
        // The order matters: the catalogue comes first, then room for the definitions, then the
        // loading of the definitions themselves through the database opened above.
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, g_arrViewAttr, g_arrViewSpecialAttr, g_arrKpModule);
        KP_AllocDODefines(KP_DO_COUNT);
        CKpRs rs;
        for (quint32 d : {DO_STAFF, DO_QUOTA})
            ASSERT_TRUE(EnsureDOLoaded(int(d), rs)) << d;
        g_strFldNameAlign = QStringLiteral("right");
        env.showCapsSum = 1;  // as the shipped product
        // The program keeps a pointer to a member of this fixture, so TearDown has to take it away
        // before the fixture is destroyed.
        KP_SetFormEnv(&env);
        // the page's pictures come from the test's application folder
        g_strAppPath = QDir::toNativeSeparators(PageEnv::appFolder());
        PageEnv::addBuiltImages();
    }
    void TearDown() override
    {
        KP_SetFormEnv(nullptr);
        // A test may have hung its own EduHooker here. The pointer is cleared while the catalogue
        // is still set, because the attributes are looked up in it.
        KP_GetViewAttr(DO_STAFF_EDU)->hooker = nullptr;
        KP_FreeDODefines();
        KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
        // The database is closed here, before the temporary folder it lies in is removed by the
        // destructor of app.
        kp::test::ClosePageTestDb(log, agent);
        g_strAppPath = saved;
        g_strFldNameAlign.clear();
        kp::test::PageTest::TearDown();
    }
    void exec(const QString &sql) { ASSERT_TRUE(agent->Execute(sql)) << qPrintable(sql); }

    // One detail table as the bill views assemble it: frame row (two or more tables), titles, rows, sum row
    // and the hidden inputs.
    QString detailTable(quint32 mainDO, quint32 n, bool framed, bool modify, QString &script, int startRows = 3)
    {
        CMainDetailUtil util;
        // The fields belong to the loaded definition and outlive this call, so a sum left by an
        // earlier table would still be there when this one is built.
        for (_st_adbdd_field_ *f = GetDOFields(n); f; f = f->next)
            f->sumVal = 0;
        QString out;
        // The two calls take the mode in opposite senses: modify passes 0 to the frame row and 1
        // to the title row.
        if (framed)
            out += util.GetDetailTableHtml(int(mainDO), int(n), KP_GetViewAttr(n)->caption, 1, modify ? 0 : 1);
        out += util.GetDetailTitleRowHtml(int(mainDO), int(n), 0, false, modify ? 1 : 0);
        int rows = 0;
        if (modify) {
            CKpRs rs;
            // Sorted by the first field of the definition, so that each stored row gets the same
            // row index on every run.
            EXPECT_TRUE(rs.GetRs(QStringLiteral("select * from %1 order by %2").arg(GetDOBlock(n)->tableName, GetDOFields(n)->fldName)));
            for (; !rs.IsEOF(); rs.MoveNext(), ++rows)
                util.GetModifyDetailRowsHtml(out, int(n), rs, quint16(rows), 0, script);
        }
        // Blank rows carry on from the index where the stored rows ended. With startRows 3, two
        // stored rows get one blank row at index 2, four stored rows get none, and a new bill gets
        // blank rows 0, 1 and 2.
        for (; rows < startRows; ++rows)
            util.GetInputDetailRowsHtml(out, int(n), quint16(rows), 0, nullptr, 0, false);
        out += GetSumRowHtml(n, 1) + QStringLiteral("</table>\n");
        // Place %2 is used twice, so the row count and the highest row index input start with the
        // same number. With three rows both hold 3, one more than the last index used, 2.
        out += QStringLiteral("<input type=hidden name='%1' value='%2'><input type=hidden name='%3' value='%2'>"
                              "<input type=hidden name='%4' value='' postfixRowIdx=''>")
                   .arg(kpdt::RowCount(n)).arg(rows).arg(kpdt::MaxRowIdx(n), kpdt::CurrRowIdx(n));
        if (modify)
            out += QStringLiteral("<input type=hidden name='%1' value=''>").arg(kpdt::DeletedRowsID(n));
        return out + QStringLiteral("</td></tr>\n");
    }
    // The page: the main form's grid, then the detail area in a table of its own.
    QString page(const QString &mode, const QString &rows, const QString &script, const QString &details = QString())
    {
        const KpPageTexts t = KP_PageTexts(KpPageKind::Form);
        // arg(mode) binds to its own literal before the parts are joined, so percent signs in the
        // styles, rows or scripts are not taken for places. The page's own script comes after the
        // form, whose elements therefore exist when it runs.
        return QStringLiteral("<html><head><meta charset='utf-8'>") + t.style + t.script
               + QStringLiteral("</head><body><form name=frmMain><input type=hidden name=currMode value='%1'>"
                                "<input type=hidden name=popFlag value='0'>")
                     .arg(mode)
               + QStringLiteral("<table width=760 border=1 borderColor=#555555 cellPadding=2 style='border-collapse:collapse'>")
               + rows + QStringLiteral("</table><table width=760 border=0 cellPadding=0 style='margin-top:6px'>") + details
               + QStringLiteral("</table></form><script language=javascript>") + script
               + QStringLiteral("</script></body></html>");
    }
    // Writes the page and checks that it loaded without script errors.
    void show(const QString &html)
    {
        ASSERT_EQ(doc().writePage(html), 1);
        kp::test::SettlePage();
        EXPECT_TRUE(doc().scriptErrors().isEmpty()) << doc().scriptErrors().join(u'\n').toStdString();
        // Cleared so that a later check sees only the errors raised by the test's own steps.
        doc().clearScriptErrors();
    }
    QString js(const QString &expr) { return doc().evaluate(expr).toString(); }
    // Reads the first element of that name only. A name that is not on the page makes the
    // expression throw, so ask for the length of the collection when absence is expected.
    QString val(const QString &name) { return js(QStringLiteral("document.getElementsByName('%1')[0].value").arg(name)); }
    QWidget *keyTarget()
    {
        QWebEngineView *v = doc().view();
        // Qt WebEngine takes keys in an inner widget that the view names as its focus proxy; keys
        // sent to the view itself might not reach the page.
        return v->focusProxy() ? v->focusProxy() : v;
    }
    void type(const QString &name, const QString &text)
    {
        js(QStringLiteral("document.getElementsByName('%1')[0].focus()").arg(name));
        // The count is taken before typing, because the keys reach the page's process
        // asynchronously. Typing "12" then waits until two more keyup events than before have been
        // seen.
        const int before = kp::test::InputsSeen(doc(), "keyup");
        QTest::keyClicks(keyTarget(), text);
        kp::test::WaitInputs(doc(), "keyup", before, int(text.size()));
    }

    // Declared before log and agent, so it is destroyed after them and the folder outlasts
    // whatever still has files open in it.
    QTemporaryDir app;
    KpFormEnv env;
    QString saved;
    std::unique_ptr<CDiagnose> log;
    std::unique_ptr<CDataAgent> agent;
};

} // namespace formrows_pagetest
