// The shared page commands on in-memory pages: the pickers with their real dialogs, and the
// linked-record commands over the shipped consultation and quota-detail fields on both engines.
#include "core/base/KpDOHooker.h"
#include "core/base/KpHookerServices.h"
#include "core/forms/FormEnv.h"
#include "core/forms/FormRows.h"
#include "core/forms/HtmlUtil.h"
#include "core/query/DlgFkInfo.h"
#include "core/views/CtrlAndWBView.h"
#include "core/forms/PickerDlgs.h"
#include "platform/html/DomDocument.h"
#include "tests/core/views/ViewFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>
#include <QTimer>

namespace pagecmds_test {
using namespace kpvt;
using kp::html::DomDocument;

// The control names and script functions below carry 398 written out, as in maxRowIdx_398 and
// onAddRow_398, so a change of DO_QUOTA_DET has to reach those texts too. 402 is what the picker
// log shows as the linked object of a material pick.
enum : quint32 { DO_QUOTA_DET = 398, DO_MATERIAL = 402 };

// A view over an in-memory page serving the shared commands.
class CmdView : public CCtrlAndWBView
{
public:
    // Sets the object number directly, with no page opened. ManyRecordsFillDetailRows later
    // overwrites m_nDOID on a live view to switch its object.
    explicit CmdView(quint32 doid) { m_nDOID = doid; }
    const KpPageCommandList &PageCommands() const override { return KP_SharedPageCommands(); }
    // The interface is const but the commands write to the page, so the const of the member is
    // cast away. The page belongs to the view and the pointer ends with it.
    kp::html::HtmlDocument *GetHtmlDocument() const override { return const_cast<DomDocument *>(&dom); }
    // Pages come from dom.writePage and not from a navigation, so there is nothing to do here.
    void OnNavigateComplete2(const QString &) override {}
    // QString() and an empty string compare equal in Qt, so the checks against QString() below
    // accept a null value as well as an empty one.
    QString val(const char *name, const char *attr = "value") { return dom.attribute(dom.element(QString::fromLatin1(name)), QString::fromLatin1(attr)); }
    // Lists the first argument of the CallCtrlEventMethod calls in call order, which is the
    // control whose change handler ran. Other script functions, such as onAddRow_398, are left
    // out. The calls pile up, so a test clears them before a step that expects an exact list.
    QStringList changes() const
    {
        QStringList out;
        for (const auto &c : dom.scriptCalls())
            if (c.function == QLatin1String("CallCtrlEventMethod"))
                out << c.args.value(0);
        return out;
    }
    DomDocument dom;
};

// Runs fn on the next modal dialog once it is shown.
template <typename Dlg, typename Fn>
void onModal(Fn fn)
{
    // The dispatch that opens the dialog blocks in the dialog's own event loop, and the timer
    // fires inside that loop. onModal therefore has to be called before DispatchNow; called after
    // it, nothing would close the dialog. A failed ASSERT leaves just this lambda, not the test.
    QTimer::singleShot(0, [fn] {
        auto *d = qobject_cast<Dlg *>(QApplication::activeModalWidget());
        ASSERT_TRUE(d) << "no picker";
        fn(d);
    });
}

// Value starts empty and oldValue starts as "old" in the three controls, so a test can tell a
// picker that wrote oldValue from one that left it alone.
const char *kPickPage = "<html><body><input type=hidden name='currMode' value='input'>"
                        "<input name='startDate_3' value='' oldValue='old'><input name='month' value='' oldValue='old'>"
                        "<input name='signTime' value='' oldValue='old'></body></html>";

// Works on the page alone, hence a plain TEST that does not run per engine. In each step the
// dispatch returns after the dialog has closed, so the checks behind it see the finished page.
TEST(PageCmdPickers, ValueOnchangeAndOldValue)
{
    CmdView v(DO_CONSUL);
    v.resize(400, 300);
    v.show();
    v.dom.writePage(QString::fromLatin1(kPickPage));
    // ";onlyOne" wins over ";defPeriod": the single-date template, into a row control.
    int tmpl = 0;
    // The template number has to be read while the dialog exists, so it is copied out here and
    // compared after the dispatch.
    onModal<CDlgDate>([&](CDlgDate *d) {
        tmpl = d->property("templateId").toInt();
        d->StartPicker()->setDate(QDate(2026, 3, 4));
        d->OnOK();
    });
    // The command name may stand behind "about:blank" or behind plain "about:"; the two forms are
    // used in turn in these tests.
    v.DispatchNow(QStringLiteral("about:blankpickdate?startDate_3;onlyOne;defPeriod"));
    EXPECT_EQ(tmpl, int(CDlgDate::IDD_ONE));
    EXPECT_EQ(v.val("startDate_3"), QStringLiteral("2026-03-04"));
    EXPECT_EQ(v.val("startDate_3", "oldValue"), QStringLiteral("2026-03-04"));
    EXPECT_EQ(v.changes(), QStringList{"startDate_3"});

    // A cancelled month picker changes nothing; a confirmed one writes value, onchange, oldValue.
    v.dom.clearScriptCalls();
    onModal<CDlgMonth>([](CDlgMonth *d) { d->reject(); });
    v.DispatchNow(QStringLiteral("about:pickmonth?month;defPeriod"));
    EXPECT_EQ(v.val("month"), QString());
    EXPECT_EQ(v.val("month", "oldValue"), QStringLiteral("old"));
    EXPECT_TRUE(v.dom.scriptCalls().isEmpty());
    onModal<CDlgMonth>([](CDlgMonth *d) {
        d->StartYear()->setCurrentText(QStringLiteral("2025"));
        // The index counts from 0, so 1 is the second month and gives "2025-02" with its leading
        // zero.
        d->StartMonth()->setCurrentIndex(1);
        d->OnOK();
    });
    v.DispatchNow(QStringLiteral("about:pickmonth?month;onlyOne"));
    EXPECT_EQ(v.val("month"), QStringLiteral("2025-02"));
    EXPECT_EQ(v.val("month", "oldValue"), QStringLiteral("2025-02"));
    EXPECT_EQ(v.changes(), QStringList{"month"});

    // The date-time picker sets value only.
    v.dom.clearScriptCalls();
    onModal<CDlgDateTime>([](CDlgDateTime *d) {
        d->StartDate()->setDate(QDate(2026, 1, 2));
        d->StartTime()->setTime(QTime(3, 4, 5));
        d->OnOK();
    });
    v.DispatchNow(QStringLiteral("about:picktime?signTime;onlyOne"));
    EXPECT_EQ(v.val("signTime"), QStringLiteral("2026-01-02 03:04:05"));
    EXPECT_EQ(v.val("signTime", "oldValue"), QStringLiteral("old"));
    EXPECT_TRUE(v.changes().isEmpty());
}

// The consultation page: the customer name links v_alCustomer and fills the hidden key.
QString consulPage(const QString &name, const QString &old, const QString &custId, const QString &ext = QString())
{
    // The key goes into both value and oldValue of custId, while the name takes separate texts for
    // the two, since the blur compares them. All four texts pass through one arg call, so a place
    // marker inside a typed name is not replaced again. toHtmlEscaped leaves an apostrophe as it
    // is and these attributes are in single quotes: pass no name with an apostrophe.
    return QStringLiteral("<html><body><input type=hidden name='currMode' value='input'>"
                          "<input name='custConsulId' value='C1' oldValue='C1'>"
                          "<input type=hidden name='custId' value='%3' oldValue='%3'>"
                          "<input name='custName' value='%1' oldValue='%2' kpExtAttr='%4'>"
                          "<input name='memo' value='keep' oldValue='keep'></body></html>")
        .arg(name.toHtmlEscaped(), old.toHtmlEscaped(), custId, ext);
}

// Puts a recorder in place of the record picker. A request is logged in calls as "field|typed
// text|linked object|canMR", then answer, if the test has set one, plays the user's choice by
// filling the parameter block.
class PageCmdLinks : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so it must
        // be asked for here before the inserts need a database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // ManyRecordsFillDetailRows selects the whole table and counts on finding just its own
        // three rows.
        run(QStringLiteral("delete from materialInfo"));
        // K1 has a name of its own for the single match. K2 and K3 share a name, which makes the
        // lookup find several. K4 is found by its helper code "ab", and its name holds the
        // characters that HTML would write as entities.
        run(QStringLiteral("insert into customer (custId,custName,pyHelperCode) values ('K1','张三','zs')"));
        run(QStringLiteral("insert into customer (custId,custName,pyHelperCode) values ('K2','李四','ls')"));
        run(QStringLiteral("insert into customer (custId,custName,pyHelperCode) values ('K3','李四','ls2')"));
        run(QStringLiteral("insert into customer (custId,custName,pyHelperCode) values ('K4','A&B \"<x>\"','ab')"));
        // The picker is a global service and the replacement captures this fixture, so TearDown
        // has to put the saved one back before the fixture is gone.
        m_saved = KP_HookerServices().fkPicker;
        KP_HookerServices().fkPicker = [this](_stDlgFkInfoParam *p, QWidget *) {
            calls << QStringLiteral("%1|%2|%3|%4").arg(*p->fldName, *p->fldValue).arg(p->fkDO).arg(p->canMR);
            // The call is already logged at this point. Returning 0 with the parameter block
            // untouched acts as a picker left without a choice.
            if (!answer)
                return 0;
            return answer(p);
        };
    }
    void TearDown() override
    {
        KP_HookerServices().fkPicker = m_saved;
        ViewDbTest::TearDown();
    }

    QStringList calls;
    std::function<int(_stDlgFkInfoParam *)> answer;
    std::function<int(_stDlgFkInfoParam *, QWidget *)> m_saved;
};

// Each case is one page before a blur and the same page after it. In the command 45 is the page's
// own object; in the picker log 44 is the object that custName links to.
TEST_P(PageCmdLinks, BlurLooksUpTheTypedText)
{
    CmdView v(DO_CONSUL);
    // No answers are queued, because none of the lookups in this test may show a message; the
    // count is checked after the whole table has run.
    kp::test::MessageBoxScript mb;
    struct Case
    {
        const char *label, *typed, *old, *custId, *ext;
        const char *wantName, *wantId, *wantOld;
        int pickerCalls;
    } cases[] = {
        // One match fills the key and the name; oldValue follows.
        {"one", "张三", "", "", "", "张三", "K1", "张三", 0},
        // Entities are not written: the raw value is set.
        {"raw", "ab", "", "", "", "A&B \"<x>\"", "K4", "A&B \"<x>\"", 0},
        // No match: the page stays as typed.
        {"none", "王五", "", "X", "", "王五", "X", "", 0},
        // Unchanged text (blanks ignored) and hasFK=false do nothing.
        {"same", " 张三 ", "张三", "X", "", " 张三 ", "X", "张三", 0},
        {"no link", "张三", "", "X", "|hasFK=false|", "张三", "X", "", 0},
        // Emptied: the hidden key is cleared, visible fields keep their text.
        {"emptied", "", "张三", "K1", "", "", "", "张三", 0},
        // Several matches: the typed text becomes oldValue and the picker opens with it.
        {"several", "李四", "", "", "", "李四", "", "李四", 1},
        // A typed "%" reaches the picker as typed.
        {"percent", "%", "", "", "", "%", "", "%", 1},
    };
    // No answer is set during this loop, so "several" and "percent" open the picker and get 0
    // back. Their key stays empty, yet oldValue already holds the typed text.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        calls.clear();
        v.dom.writePage(consulPage(QString::fromUtf8(c.typed), QString::fromUtf8(c.old), QString::fromLatin1(c.custId),
                                   QString::fromLatin1(c.ext)));
        v.DispatchNow(QStringLiteral("about:blankfkblur?custName|45"));
        EXPECT_EQ(v.val("custName"), QString::fromUtf8(c.wantName));
        EXPECT_EQ(v.val("custId"), QString::fromLatin1(c.wantId));
        EXPECT_EQ(v.val("custName", "oldValue"), QString::fromUtf8(c.wantOld));
        // memo has no part in the link, so a change here would mean that the fill reaches beyond
        // the linked fields.
        EXPECT_EQ(v.val("memo"), QStringLiteral("keep"));
        // Has to be an ASSERT: the check below takes the first entry of the list, which must not
        // be empty then.
        ASSERT_EQ(calls.size(), c.pickerCalls) << qPrintable(calls.join(u'/'));
        if (c.pickerCalls)
            EXPECT_EQ(calls.first(), QStringLiteral("custName|%1|44|0").arg(QString::fromUtf8(c.typed)));
    }
    EXPECT_EQ(mb.count(), 0);

    // The picker opened by several matches fills the form from its choice.
    answer = [](_stDlgFkInfoParam *p) {
        // The picker hands its choice back as column name and value, and the command writes them
        // to the page controls of the same name. K3 is the second of the two customers with this
        // name, so a command that simply took the first match would fail.
        p->fkValues->insert(QStringLiteral("custId"), QStringLiteral("K3"));
        p->fkValues->insert(QStringLiteral("custName"), QStringLiteral("李四"));
        return 1;
    };
    v.dom.writePage(consulPage(QStringLiteral("李四"), QString(), QString()));
    v.DispatchNow(QStringLiteral("about:blankfkblur?custName|45"));
    EXPECT_EQ(v.val("custId"), QStringLiteral("K3"));
    EXPECT_EQ(v.val("custId", "oldValue"), QStringLiteral("K3"));
    EXPECT_EQ(v.val("custName", "oldValue"), QStringLiteral("李四"));
    EXPECT_EQ(v.val("custConsulId"), QStringLiteral("C1"));   // not a field of the customer
}

TEST_P(PageCmdLinks, BlurAndPickRefuseUnknownLinks)
{
    CmdView v(DO_CONSUL);
    // This points into the field list that other tests use as well, so the link configuration is
    // changed in place and has to be restored from cfg before the test ends.
    _st_adbdd_field_ *name = FindField(GetDOFields(DO_CONSUL), QStringLiteral("custName"));
    const QString cfg = name->fkCfg;
    name->fkCfg = QStringLiteral("noSuchTable");
    {
        kp::test::MessageBoxScript mb;
        mb.answerRest(1);
        v.dom.writePage(consulPage(QStringLiteral("张三"), QString(), QStringLiteral("X")));
        // The link reader names the unknown table; each command ends there.
        const QString msg = QStringLiteral("为 custConsul 的 custName 字段指定的外键配置 noSuchTable 不正确，名为 noSuchTable 的 DO 不存在");
        v.DispatchNow(QStringLiteral("about:blankfkblur?custName|45"));
        EXPECT_EQ(mb.texts(), QStringList{msg});
        // The same kind of command in percent-encoded UTF-8: %3F is "?", %7C is "|" and %E5%BC%A0
        // is "张", so it reads getfkinfo?custName|张|45. The expected message shows that it is
        // decoded before it is split.
        v.DispatchNow(QStringLiteral("about:getfkinfo%3FcustName%7C%E5%BC%A0%7C45"));
        EXPECT_EQ(mb.texts(), QStringList({msg, msg}));
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(v.val("custId"), QStringLiteral("X"));
    // multiSelect puts several choices into one field and canMR spreads several records over rows.
    // The two exclude each other, so the command ends with a message.
    name->fkCfg = QStringLiteral("v_alCustomer|multiSelect||canMR");
    {
        // A new script in its own block, so the texts start from an empty list again.
        kp::test::MessageBoxScript mb;
        mb.answer(1);
        v.DispatchNow(QStringLiteral("about:getfkinfo?custName|x|45"));
        EXPECT_EQ(mb.texts(), QStringList{"外键配置中不能同时指定 multiSelect 和canMR，请修改外键配置！"});
    }
    name->fkCfg = cfg;
    // Texts without their separators do nothing.
    for (const char *bad : {"about:getfkinfo?custName|45", "about:getfkinfo?custName|x|", "about:fkblur?custName"})
        v.DispatchNow(QString::fromLatin1(bad));
    // Covers the refused configuration as well as the malformed commands. getfkinfo needs name,
    // text and object number, and fkblur needs name and object number; "custName|x|" has its
    // separators but no number.
    EXPECT_TRUE(calls.isEmpty());
}

// The quota detail rows: a material pick with "|canMR" fills several rows.
QString quotaPage(int maxRow, const QStringList &filled)
{
    // maxRow is the number of rows, not the last index: 4 gives the suffixes _0 to _3 and a
    // maxRowIdx_398 of 4. Rows beyond the end of filled get an empty key, because value(i) returns
    // an empty string there.
    QString rows;
    for (int i = 0; i < maxRow; ++i)
        rows += QStringLiteral("<input name='materialInfoId_%1' value='%2' oldValue=''><input name='materialName_%1' value=''>"
                               "<input name='price_%1' value=''><input name='quantity_%1' value=''>")
                    .arg(i)
                    .arg(filled.value(i));
    return QStringLiteral("<html><body><input type=hidden name='currMode' value='input'>"
                          "<input type=hidden name='maxRowIdx_398' value='%1'>%2</body></html>")
        .arg(maxRow)
        .arg(rows);
}

// The pick starts in the row whose control was used and goes on downwards: M1 goes to row 2, M2 to
// row 3 and M3 to row 4, which the page script has to add first.
TEST_P(PageCmdLinks, ManyRecordsFillDetailRows)
{
    // .5 and -.5 are here for the text form: the page must show "0.5" and "-0.5" with the leading
    // zero, whichever engine delivers the number.
    run(QStringLiteral("insert into materialInfo (materialInfoId,materialName,price) values ('M1','水泥',.5)"));
    run(QStringLiteral("insert into materialInfo (materialInfoId,materialName,price) values ('M2','钢筋',-.5)"));
    run(QStringLiteral("insert into materialInfo (materialInfoId,materialName,price) values ('M3','砂',12)"));
    // The view holds the bill's object while the command names 398, so the field must be looked up
    // by the number in the command.
    CmdView v(DO_QUOTA_DET - 1);   // the quota bill view; its detail rows are the control's
    // Several records come back as an open record set in fkRs, not as single values in fkValues.
    answer = [](_stDlgFkInfoParam *p) {
        return p->fkRs->GetRs(QStringLiteral("select * from materialInfo order by materialInfoId"), 3, 1, 1, 1);
    };
    // Row 2 picks three records; row 3 is empty, row 4 does not exist yet and is added.
    v.dom.writePage(quotaPage(4, {"a", "b", "", ""}));
    int added = 0;
    // Stands in for the page's own add-row function. Rows 0 to 3 exist, so the first call adds the
    // controls with suffix _4 and a second one would add _5. The counter shows how often the
    // command asked for a row.
    v.dom.setScriptHandler(QStringLiteral("onAddRow_398"), [&added](DomDocument &d, const QStringList &) {
        const int n = 4 + added++;
        d.writePage(d.html().replace(QStringLiteral("</body>"),
                                     QStringLiteral("<input name='materialInfoId_%1' value=''><input name='materialName_%1' value=''>"
                                                    "<input name='price_%1' value=''></body>")
                                         .arg(n)));
        return QVariant();
    });
    // Decoded this is getfkinfo?materialInfoId_2||398; the empty middle part means that no text
    // was typed.
    v.DispatchNow(QStringLiteral("about:getfkinfo%3FmaterialInfoId%5F2%7C%7C398"));
    // The row suffix is gone from the field name in the log: the picker is asked for the field,
    // and the row matters just for the fill.
    ASSERT_EQ(calls, QStringList{"materialInfoId||402|1"});
    // Rows 2 and 3 were already there, so three records need a single new row.
    EXPECT_EQ(added, 1);
    EXPECT_EQ(v.val("materialInfoId_2"), QStringLiteral("M1"));
    EXPECT_EQ(v.val("price_2"), QStringLiteral("0.5"));
    EXPECT_EQ(v.val("materialInfoId_3"), QStringLiteral("M2"));
    EXPECT_EQ(v.val("price_3"), QStringLiteral("-0.5"));
    EXPECT_EQ(v.val("materialInfoId_4"), QStringLiteral("M3"));
    EXPECT_EQ(v.val("materialName_4"), QStringLiteral("砂"));
    // The row above the starting one keeps its key.
    EXPECT_EQ(v.val("materialInfoId_1"), QStringLiteral("b"));
    // price has a formula on itself: its change handler runs; quantity is no material field.
    EXPECT_TRUE(v.changes().contains(QStringLiteral("price_3")));
    EXPECT_FALSE(v.changes().contains(QStringLiteral("materialName_3")));
    EXPECT_EQ(v.val("quantity_2"), QString());

    // canMR outside a detail row.
    calls.clear();
    kp::test::MessageBoxScript mb;
    mb.answer(1);
    // The replacement text leaves its last tag open, and the ">" that followed 'input' in the page
    // closes it. This adds a materialInfoId control without a row suffix.
    v.dom.writePage(quotaPage(1, {}).replace(QStringLiteral("'input'"), QStringLiteral("'input'>"
                                                                                      "<input name='materialInfoId' value=''")));
    // The detail object is now the view's own object, so the control counts as a plain field of
    // the page.
    v.m_nDOID = DO_QUOTA_DET;
    v.DispatchNow(QStringLiteral("about:getfkinfo?materialInfoId||398"));
    // Several records need a row index to start from, and a name without "_n" has none. The
    // command ends with the message and the field stays empty.
    EXPECT_EQ(mb.texts(), QStringList{"错误的行索引！"});
    EXPECT_EQ(v.val("materialInfoId"), QString());
}

// A branch list: each typed name is looked up as a text of its own, quotes and all.
TEST_P(PageCmdLinks, BranchNamesFillTheBranchKeys)
{
    run(QStringLiteral("delete from project"));
    // The doubled quote is SQL for a single one, so the stored name of P2 is "李's 项目".
    run(QStringLiteral("insert into project (projectId,projectName,operator) values ('P1','总部','')"));
    run(QStringLiteral("insert into project (projectId,projectName,operator) values ('P2','李''s 项目','')"));
    // env is a local variable, so the form environment is set back to nullptr before the test
    // returns.
    KpFormEnv env;
    env.soDOID = 50;
    KP_SetFormEnv(&env);
    // The branches the user manages.
    const QStringList branches = g_arrSOSelList;
    // A flat list of pairs, the key first and its name after it. The old content is kept in
    // branches and put back at the end.
    g_arrSOSelList = {QStringLiteral("P1"), QStringLiteral("总部"), QStringLiteral("P2"), QStringLiteral("李's 项目")};
    CKpRs rs;
    // The field lists must be loaded before FindField can search them.
    ASSERT_TRUE(EnsureDOLoaded(3, rs));
    ASSERT_TRUE(EnsureDOLoaded(50, rs));
    _st_adbdd_field_ *branch = FindField(GetDOFields(3), QStringLiteral("projectName"));
    ASSERT_TRUE(branch);
    const QString cfg = branch->fkCfg;
    // multiSelect is what makes the typed text a comma-separated list of names.
    branch->fkCfg = QStringLiteral("project|multiSelect|");
    CmdView v(3);
    // The keys are written with a comma in front, ",P1,P2" for two names and ",P2" for one. "old"
    // is what the page starts with, so finding it afterwards means that nothing was written.
    const struct
    {
        const char *typed, *keys;
    } cases[] = {
        {"总部,李's 项目", ",P1,P2"},
        {"李's 项目", ",P2"},
        {"总部,无此项目", "old"},   // one unknown name: nothing is written
        {"' or ''='", "old"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // The value stands in double quotes because toHtmlEscaped turns a double quote into an
        // entity but leaves the apostrophe of these names alone.
        v.dom.writePage(QStringLiteral("<html><body><input type=hidden name='currMode' value='input'>"
                                       "<input type=hidden name='projectId' value='old'>"
                                       "<input name='projectName' value=\"%1\" oldValue=''></body></html>")
                            .arg(QString::fromUtf8(c.typed).toHtmlEscaped()));
        v.DispatchNow(QStringLiteral("about:fkblur?projectName|3"));
        EXPECT_EQ(v.val("projectId"), QString::fromUtf8(c.keys));
    }
    // The link configuration, the branch list and the form environment are shared with other
    // tests, so all three are put back.
    branch->fkCfg = cfg;
    g_arrSOSelList = branches;
    KP_SetFormEnv(nullptr);
}

// The user's branch list on the user page: the branch object's picker in multiSelect mode writes the
// chosen names; typed names are looked up one by one and, with no branch key on the page, stand.
TEST_P(PageCmdLinks, UserBranchListOnTheUserPage)
{
    enum : quint32 { DO_USER = 419, DO_PROJECT = 50 };
    const ManagedProjects projects(*agent);
    CKpRs rs;
    ASSERT_TRUE(EnsureDOLoaded(int(DO_USER), rs));
    ASSERT_TRUE(EnsureDOLoaded(int(DO_PROJECT), rs));
    CmdView v(DO_USER);
    QString js;
    // The rows come from the form generator and are not written by hand, so the test also covers
    // the commands it puts on the control. They are written bare first to read the attributes,
    // then inside a form with currMode for the commands.
    const QString rows = GetInputFieldRowsHtml(js, DO_USER);
    // the list's control carries the picker and the blur command of its own object
    v.dom.writePage(rows);
    const auto ctrl = v.dom.element(QStringLiteral("projectName"));
    ASSERT_TRUE(ctrl);
    EXPECT_EQ(v.dom.attribute(ctrl, QStringLiteral("onDblClick")), QStringLiteral("onGetFkInfo(this,\"419\")"));
    EXPECT_EQ(v.dom.attribute(ctrl, QStringLiteral("onBlur")), QStringLiteral("onFKInputBlur(this,\"419\")"));
    v.dom.writePage(QStringLiteral("<html><body><form name=frmMain><input type=hidden name='currMode' value='input'><table>") +
                    rows + QStringLiteral("</table></form></body></html>"));
    answer = [](_stDlgFkInfoParam *p) {
        // Checked inside the answer because the parameter block belongs to the running command;
        // the log has no column for multiSelect.
        EXPECT_EQ(p->multiSelect, 1);
        p->fkValues->insert(QStringLiteral("projectId"), QStringLiteral("P1,P2"));
        p->fkValues->insert(QStringLiteral("projectName"), QStringLiteral("一号工程,李's 工程"));
        return 1;
    };
    v.DispatchNow(QStringLiteral("about:getfkinfo?projectName||419"));
    // The linked object is 50 and canMR is 0: a multiple choice here ends up in one field and not
    // in rows.
    EXPECT_EQ(calls, QStringList{QStringLiteral("projectName||50|0")});
    EXPECT_EQ(v.val("projectName"), QStringLiteral("一号工程,李's 工程"));
    EXPECT_EQ(v.val("projectName", "oldValue"), QStringLiteral("一号工程,李's 工程"));

    // Typed names: no picker and no message, the text stays.
    kp::test::MessageBoxScript mb;
    calls.clear();
    for (const char *typed : {"李's 工程,一号工程", "一号工程,无此工程"}) {
        // Changes the value alone, so oldValue is not reset to empty. The typed text differs from
        // it in both rounds; an equal text would count as unchanged and the blur would skip the
        // lookup.
        v.dom.setAttribute(v.dom.element(QStringLiteral("projectName")), QStringLiteral("value"), QString::fromUtf8(typed));
        v.DispatchNow(QStringLiteral("about:fkblur?projectName|419"));
        EXPECT_EQ(v.val("projectName"), QString::fromUtf8(typed));
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(mb.count(), 0);
}

// A filled field runs its change handler when its formula depends on it.
TEST_P(PageCmdLinks, ChangeHandlersFollowTheFormulaText)
{
    CmdView v(DO_CONSUL);
    _st_adbdd_field_ *id = FindField(GetDOFields(DO_CONSUL), QStringLiteral("custId"));
    // The attribute text belongs to the shared field list, so it is saved here and put back after
    // the loop.
    const QString attr = id->attrText;
    // A name counts when it stands whole between the bars: "|custId|" fires, "custId_sum" alone
    // does not, and a formula that holds both fires because of the whole one.
    const struct
    {
        const char *attrText;
        bool fires;
    } cases[] = {
        {"", false},
        {"form=x|=|custId|+|1", true},
        {"form=x|=|custId_sum", false},
        {"form=x|=|custId_sum|+|custId|", true},
        {"form=x|=|a", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attrText);
        id->attrText = QString::fromLatin1(c.attrText);
        // A fresh page for each case with an empty oldValue, so the blur sees a changed text and
        // fills K1 again. The recorded calls are cleared too, or an event of the case before would
        // count.
        v.dom.writePage(consulPage(QStringLiteral("张三"), QString(), QString()));
        v.dom.clearScriptCalls();
        v.DispatchNow(QStringLiteral("about:fkblur?custName|45"));
        // The key is filled in all the cases; the formula decides just whether the change handler
        // runs.
        EXPECT_EQ(v.val("custId"), QStringLiteral("K1"));
        EXPECT_EQ(v.changes().contains(QStringLiteral("custId")), c.fires);
    }
    id->attrText = attr;
}

// A picture of the linked record that another data object holds, named by the hooker.
class ImgSrcHooker : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override
    {
        if (cmd != KpHookCmd::setFKSrcDOForImgFld)
            return 0;
        // in carries the name of the picture field. The answer goes back through out as the object
        // number in text form, with 1 as the result.
        asked << in.join(u',');
        out = {QStringLiteral("417")};
        return 1;
    }
    QStringList asked;
};

TEST_P(PageCmdLinks, PictureOfTheLinkedRecordFromTheHookersObject)
{
    // 30 by 10 in a cell of 60 by 60 can grow by 2 until the width is full, so the page must end
    // with 60 by 20 and the proportions kept.
    QImage pic(30, 10, QImage::Format_RGB32);
    pic.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    pic.save(&buf, "PNG");
    run(QStringLiteral("delete from sysInfo"));
    // The picture is binary and is bound as a parameter, not written into the statement. The
    // result 1 is the one inserted row.
    ASSERT_EQ(agent->ExecuteParams(QStringLiteral("insert into sysInfo (sysInfoId,corpName,logoImg,logoImgFExt) values (7,'c',?,'png')"),
                                   {QVariant(png)}),
              1);
    // The consultation form shows the picture field of the system information.
    _st_adbdd_field_ *last = GetDOFields(DO_CONSUL);
    while (last->next)
        last = last->next;
    // Copies are linked in, because setting next on the originals would cut the field list of the
    // system information. The extension field comes along since it holds the "png" that turns up
    // in the file name.
    _st_adbdd_field_ logo = *FindField(GetDOFields(DO_SYSINFO), QStringLiteral("logoImg"));
    _st_adbdd_field_ ext = *FindField(GetDOFields(DO_SYSINFO), QStringLiteral("logoImgFExt"));
    logo.next = &ext;
    ext.next = nullptr;
    // The shared list now runs into two local variables, so it has to be cut again before this
    // test returns.
    last->next = &logo;
    ImgSrcHooker hooker;
    _VIEW_ATTR_ *va = KP_GetViewAttr(DO_CONSUL);
    CKpDOHooker *savedHooker = va->hooker;
    va->hooker = &hooker;
    // sysInfoId has no control on the page. It is the key of the record with the picture in the
    // object that the hooker names.
    answer = [](_stDlgFkInfoParam *p) {
        p->fkValues->insert(QStringLiteral("custId"), QStringLiteral("K1"));
        p->fkValues->insert(QStringLiteral("sysInfoId"), QStringLiteral("7"));
        return 1;
    };
    CmdView v(DO_CONSUL);
    v.dom.writePage(QStringLiteral("<html><body><input type=hidden name='currMode' value='input'>"
                                   "<input name='custName' value='' oldValue=''><input type=hidden name='custId' value=''>"
                                   "<table><tr><td id='td_logoImg' clientWidth='60' clientHeight='60'><img id='logoImg' src=''></td></tr></table>"
                                   "</body></html>"));
    v.DispatchNow(QStringLiteral("about:getfkinfo?custName||45"));
    // Undone directly after the command, before the checks, so the shared list and view attributes
    // are whole again whatever the checks find.
    last->next = nullptr;
    va->hooker = savedHooker;
    EXPECT_EQ(hooker.asked, QStringList{"logoImg"});
    EXPECT_EQ(v.val("custId"), QStringLiteral("K1"));
    const QString src = v.val("logoImg", "src");
    // The file is named after the page's object and field, not after the object that holds the
    // picture. What follows the question mark is left open.
    EXPECT_TRUE(src.contains(QLatin1String("/temp/custConsul_logoImg.png?"))) << qPrintable(src);
    EXPECT_EQ(v.val("logoImg", "width"), QStringLiteral("60"));
    EXPECT_EQ(v.val("logoImg", "height"), QStringLiteral("20"));
}

// Without this line the TEST_P bodies above would have no engine to run on.
KPVT_ENGINES(PageCmdLinks);

} // namespace pagecmds_test
