// The bill view's detail query and detail auto-load over an in-memory page, on SQLite and PostgreSQL:
// the list statements of the three query kinds, the rows an auto-load writes and the assistant's calls.
#include "core/base/KpDOHooker.h"
#include "core/data/KpString.h"
#include "core/data/DataDefineFile.h"
#include "core/base/DetailNames.h"
#include "core/views/BillDetailOps.h"
#include "core/views/MainDetailView.h"
#include "platform/html/DomDocument.h"
#include "tests/core/views/ViewFixture.h"

#include <vector>

namespace billdetailops_test {

using namespace kpvt;
using kp::html::DomDocument;
using kp::test::MessageBoxScript;
using namespace Qt::StringLiterals;

enum : quint32 { DO_CONSUL_DQ = 47, DO_QUOTA = 397, DO_QUOTA_DET = 398, DO_MATERIAL = 402 };

// Keeps the page in memory and leaves the list page undrawn, so a test can read the statement, the
// condition text and the conditions that a detail query leaves in the view.
class DqView : public CMainDetailView
{
public:
    kp::html::HtmlDocument *GetHtmlDocument() const override { return const_cast<DomDocument *>(&dom); }
    void ShowListPage(int, int, quint32) override {}
    // Returns what the test has put into the three members below, in place of a real navigation
    // bar, and reports success even when they are empty.
    int GetNavNodeState(QList<_st_QryCdtn> &cdtns, QString &where, QString &text) const override
    {
        cdtns = navCdtns;
        where = navWhere;
        text = navText;
        return 1;
    }
    DomDocument dom;
    QList<_st_QryCdtn> navCdtns;
    QString navWhere, navText;
};

class AlHooker : public CKpDOHooker
{
public:
    // A return of 0 means no statement of its own; an empty ownSql therefore leaves the statement
    // to the program.
    int SetAutoLoadSql(QString &sql) override
    {
        sql = ownSql;
        return ownSql.isEmpty() ? 0 : 1;
    }
    // Logs the command names only, so a test can see which calls an auto-load makes.
    int CommonProc(const QString &cmd, QStringList &, QStringList &) override
    {
        procs << cmd;
        return 1;
    }
    QString ownSql;
    QStringList procs;
};

// Runs on a private copy of the catalogue, so rights and hookers can be set for a test. input()
// opens a fresh page, and the other helpers work on that page.
class BillDetailOps : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        cat.assign(g_arrViewAttr, g_arrViewAttr + KP_DO_COUNT);
        KP_SetCatalog(KP_DO_COUNT, KP_MODULE_COUNT, cat.data(), g_arrViewSpecialAttr, g_arrKpModule);
        for (_VIEW_ATTR_ &va : cat)
            va.granted = KP_RIGHT_MASK;
        CKpRs rs;
        for (quint32 d : {DO_CONSUL_DQ, DO_QUOTA, DO_MATERIAL})
            ASSERT_TRUE(EnsureDOLoaded(int(d), rs)) << d;
        // The tables are emptied so that the counts in the tests depend only on the rows they
        // insert.
        for (const char *sql : {"delete from _tq_sysModCfg", "delete from _tq_sysModDTCfg", "delete from materialInfo",
                                "delete from quotaInfo", "delete from quotaInfoDet"})
            ASSERT_TRUE(agent->Execute(QString::fromLatin1(sql)));
        KP_InstallBillDetailOps();
    }
    void TearDown() override
    {
        KP_BillViewOps() = KpBillViewOps();
        ViewDbTest::TearDown();
    }
    void exec(const QString &sql) { ASSERT_TRUE(agent->Execute(sql)) << sql.toStdString(); }
    DomDocument &input(quint32 doid)
    {
        // Each call replaces the view, so conditions and typed values of an earlier page are gone
        // and a document reference returned before is no longer valid.
        view = std::make_unique<DqView>();
        view->m_nDOID = doid;
        view->m_nDOFlags = cat[doid].flags & 0xFF;
        view->ShowInputPage();
        EXPECT_EQ(view->m_nCurrMode, KP_PM_INPUT);
        return view->dom;
    }
    QString attr(const QString &name, const char *a = "value")
    {
        return view->dom.attribute(view->dom.element(name), QString::fromLatin1(a));
    }
    void set(const QString &name, const QString &v, const char *a = "value")
    {
        view->dom.setAttribute(view->dom.element(name), QString::fromLatin1(a), v);
    }
    int rows(quint32 d)
    {
        const auto t = view->dom.element(kpdt::DataTable(d));
        // -1 tells a missing table from one without rows.
        return t ? view->dom.rowCount(t) : -1;
    }
    // Runs the statement on the current engine, which proves that the text is valid there and
    // selects the right rows, beyond what a text comparison can show.
    int count(const QString &sql)
    {
        CKpRs rs;
        EXPECT_TRUE(rs.GetRs(sql)) << sql.toStdString();
        int n = 0;
        for (; !rs.IsEOF(); rs.MoveNext())
            ++n;
        return n;
    }
    // Materials: 12 in "米", 2 in "平方米".
    void materials()
    {
        for (int i = 0; i < 14; ++i) {
            // Padded to two digits, so that the IDs sort as text in the order of their numbers.
            const QString id = QStringLiteral("%1").arg(i, 2, 10, QChar(u'0'));
            exec(u"insert into materialInfo (materialInfoId,materialName,unit,price) values ('M"_s + id + u"','材料"_s + id
                 + u"','"_s + (i < 12 ? u"米"_s : u"平方米"_s) + u"',"_s + QString::number(i + 1) + u")"_s);
        }
    }

    std::vector<_VIEW_ATTR_> cat;
    std::unique_ptr<DqView> view;
};

// ---- detail query ----

TEST_P(BillDetailOps, DetailQueryStatementsOfThePageAndTheNavigationBar)
{
    exec(u"insert into custConsul (custConsulId,custName,consulWay) values ('ZX01','甲','电话'),('ZX02','乙','上门')"_s);
    // Three visits, chosen so that each query has its own count: 3 without a condition, 1 for the
    // customer name with the quoted content, 2 for visits by telephone, and 1 for ZX02 alone.
    exec(u"insert into custConsulDet (custConsulId,visitWay,visitCtnt) values ('ZX01','电话','说''好'),"
         "('ZX01','上门','量房'),('ZX02','电话','回访')"_s);
    input(DO_CONSUL);
    // "查询全部明细" clears the page first
    for (const QString &n : {u"consulDate"_s, u"visitDate_0"_s, u"followMonth"_s})
        set(n, QString());
    // The last number picks the source of the conditions: 1 takes the values typed into the page,
    // 3 those of the navigation bar.
    const QString cmd = u"detailquery?%1;1;%2"_s;
    // nothing entered: every row, "全部"
    ASSERT_EQ(view->ShowDetailQuery(cmd.arg(DO_CONSUL_DQ).arg(1)), 1);
    EXPECT_FALSE(view->m_strListSql.contains(u" where "_s, Qt::CaseInsensitive)) << view->m_strListSql.toStdString();
    EXPECT_TRUE(view->m_strListSql.contains(u" from v_custConsulDet_dq"_s)) << view->m_strListSql.toStdString();
    EXPECT_EQ(view->m_strCdtnText, u"全部"_s);
    // A query from the page leaves no conditions in the view; only the one from the navigation bar
    // does, as checked further down.
    EXPECT_TRUE(view->m_arrCdtn.isEmpty());
    EXPECT_EQ(count(view->m_strListSql), 3);

    // a main-form value and a detail-row value, the second holding a quote
    set(u"custName"_s, u"甲"_s);
    set(u"visitCtnt_0"_s, u"说'好"_s);
    ASSERT_EQ(view->ShowDetailQuery(cmd.arg(DO_CONSUL_DQ).arg(1)), 1);
    // The quote has to be doubled inside the SQL literal, where a single one would end the text
    // early.
    EXPECT_TRUE(view->m_strListSql.contains(u"说''好"_s)) << view->m_strListSql.toStdString();
    EXPECT_TRUE(view->m_strCdtnText.contains(u"甲"_s)) << view->m_strCdtnText.toStdString();
    // Each condition's text ends with the joining word, so the last one has to be cut off.
    EXPECT_FALSE(view->m_strCdtnText.endsWith(u"并且</b> "_s));
    EXPECT_TRUE(view->m_arrCdtn.isEmpty());
    EXPECT_EQ(count(view->m_strListSql), 1);
    set(u"visitCtnt_0"_s, QString());

    // the navigation bar's conditions, kept in the view afterwards; the order tail of the list stays
    _st_QryCdtn c;
    c.matchObj = u"电话"_s;
    view->navCdtns = {c};
    // The terms arrive with a trailing "and". The statement must lose it, or it would end in an
    // open condition.
    view->navWhere = u"[visitWay]='电话'  and  "_s;
    view->navText = u"回访方式 等于 电话 <b>并且</b> "_s;
    ASSERT_EQ(view->ShowDetailQuery(cmd.arg(DO_CONSUL_DQ).arg(3)), 1);
    EXPECT_TRUE(view->m_strListSql.contains(u" where [visitWay]='电话' "_s)) << view->m_strListSql.toStdString();
    EXPECT_EQ(view->m_strCdtnText, u"回访方式 等于 电话"_s);
    EXPECT_EQ(view->m_arrCdtn.size(), 1);
    EXPECT_EQ(count(view->m_strListSql), 2);

    // a fixed condition of the detail-query object and the tail of the current statement
    _st_adbdd_do_ *b = GetDOBlock(DO_CONSUL_DQ);
    // The definition is shared with other code, so the old condition is kept and put back before
    // the results are checked.
    const QString fixedBefore = b->fixedCdtn;
    b->fixedCdtn = u"[custConsulId]='ZX02'"_s;
    view->navWhere.clear();
    // The navigation bar's terms are empty now, so the fixed condition has to follow "where"
    // directly, without a joining "and".
    ASSERT_EQ(view->ShowDetailQuery(cmd.arg(DO_CONSUL_DQ).arg(3)), 1);
    b->fixedCdtn = fixedBefore;
    EXPECT_TRUE(view->m_strListSql.contains(u"where [custConsulId]='ZX02' "_s)) << view->m_strListSql.toStdString();
    EXPECT_EQ(count(view->m_strListSql), 1);
}

// Checks the two text functions without a page or database. A term keeps one blank once its
// closing "and" is cut, and the tail of the current statement brings its own, hence the double
// blank before "order by". With no terms and no fixed condition the "where" itself goes.
TEST(DetailQueryText, StatementEndAndDescription)
{
    const QString base = u"select a from v_t_dq where "_s;
    const struct {
        // In order: the terms added after "where", each closed by "and"; the fixed condition; the
        // statement whose group and order clauses are carried over; the expected result.
        QString terms, fixed, current, want;
    } cases[] = {
        {QString(), QString(), u"select a from x"_s, u"select a from v_t_dq "_s},
        {u"[a]='1'  and  "_s, QString(), u"select a from x where b=1 order by a"_s,
         u"select a from v_t_dq where [a]='1'  order by a"_s},
        {QString(), u"[c]=2"_s, u"select a from x group by a order by a"_s,
         u"select a from v_t_dq where [c]=2  group by a order by a"_s},
        {u"[a]='1'  and  "_s, u"[c]=2"_s, QString(), u"select a from v_t_dq where [a]='1'  and  [c]=2 "_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KP_DetailQueryStatement(base + c.terms, c.fixed, c.current), c.want) << c.want.toStdString();
    EXPECT_EQ(KP_DetailQueryText(QString()), u"全部"_s);
    EXPECT_EQ(KP_DetailQueryText(u"名称 等于 甲 <b>并且</b> "_s), u"名称 等于 甲"_s);
}

TEST_P(BillDetailOps, DetailQueryRefusesAMissingDetailObject)
{
    input(DO_CONSUL);
    // a detail-query object whose name gives no detail object with a table
    const QString nameBefore = cat[DO_CONSUL_DQ].doName;
    _st_adbdd_do_ *b = GetDOBlock(DO_CONSUL_DQ);
    const QString tableBefore = b->tableName;
    // The detail object's name is what stands between "v_" and "_dq" in the table name, so this
    // one asks for "nosuchdet", as the message shows.
    b->tableName = u"v_nosuchdet_dq"_s;
    const QString sqlBefore = view->m_strListSql;
    {
        MessageBoxScript box;
        box.answer(IDOK);
        EXPECT_EQ(view->ShowDetailQuery(u"detailquery?%1;1;1"_s.arg(DO_CONSUL_DQ)), 0);
        EXPECT_EQ(box.texts(), QStringList{u"明细查询针对的细表DO nosuchdet 不存在，或者 DO 名称为空"_s});
    }
    b->tableName = tableBefore;
    EXPECT_EQ(cat[DO_CONSUL_DQ].doName, nameBefore);
    // A refused query leaves the list statement as it was.
    EXPECT_EQ(view->m_strListSql, sqlBefore);
    // unknown or unloadable detail-query objects show nothing
    EXPECT_EQ(view->ShowDetailQuery(u"detailquery?0;1;1"_s), 0);
}

// ---- auto-load ----

TEST_P(BillDetailOps, AutoLoadReplacesTheRowsByTheTypedUnit)
{
    materials();
    input(DO_QUOTA);
    // The default row count comes from the view's own table settings, so the expectations follow
    // the configuration instead of a fixed number.
    const int def = [&] {
        for (const DetailTableCfg &c : view->m_arrDTCfg)
            if (quint32(c.dtDOIndex) == DO_QUOTA_DET)
                return c.defRowCount;
        return 0;
    }();
    ASSERT_GT(def, 2);
    const int head = 1;
    // What remains after the header and the default rows: 0 without a sum row, 1 with one. It is
    // added again below because an auto-load must not remove it.
    const int sumRows = rows(DO_QUOTA_DET) - head - def;   // the sum row when the table has one
    // After the detail object and the source object come triples of field, operator and control:
    // here the material's unit must equal the value in the unit control.
    const QString al = u"autoload|quotaInfoDet|materialInfo|unit|=|unit"_s;
    struct Case {
        const char *what;
        QString command;
        QString unit;        // typed into the unit control (null: left as it is)
        // "0" stands for a page still being initialised, where the load runs even if the control
        // has not changed.
        const char *beInited;
        // 0 differs from -1: the load does run, but finds no material and leaves only empty rows.
        int filled;          // -1: nothing happens
    };
    // The order matters, because each load stores the control's value as its old value. The second
    // case is unchanged only because the first has just loaded the same unit. U+0001 ends the
    // command, so the flag behind it is not seen and the load runs; the next case has the same
    // flag in the command proper and does nothing.
    const Case cases[] = {
        {"12 rows of 米", al, u"米"_s, "1", 12},
        {"unchanged control", al, QString(), "1", -1},
        {"initialising counts as changed", al, QString(), "0", 12},
        {"2 rows of 平方米 and empty rows", al, u"平方米"_s, "1", 2},
        {"cut at U+0001", al + QChar(1) + u"|closedByUser"_s, u"米"_s, "1", 12},
        {"closed by the user", al + u"|closedByUser"_s, u"平方米"_s, "1", -1},
        {"a value of no linked record", al + u"|loadOnLoad"_s, u"公里"_s, "1", 0},
        {"no triples: every row", u"autoload|quotaInfoDet|materialInfo|"_s, QString(), "1", 14},
        {"an operator outside the set", u"autoload|quotaInfoDet|materialInfo|unit|;drop|unit"_s, u"米"_s, "1", 0},
        {"a field of no data object", u"autoload|quotaInfoDet|materialInfo|nofield|=|unit"_s, u"平方米"_s, "1", -1},
        {"too few items", u"autoload|quotaInfoDet|materialInfo|unit"_s, u"米"_s, "1", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.unit.isNull())
            set(u"unit"_s, c.unit);
        set(u"beInited"_s, QString::fromLatin1(c.beInited));
        set(kpdt::RowCount(DO_QUOTA_DET), u"untouched"_s);
        set(kpdt::DeletedRowsID(DO_QUOTA_DET), QString());
        view->OnAutoLoad(c.command);
        if (c.filled < 0) {
            // The placeholder written before the call is still there, so the load did not touch
            // the row count.
            EXPECT_EQ(attr(kpdt::RowCount(DO_QUOTA_DET)), u"untouched"_s);
            continue;
        }
        // Never fewer rows than the default: 12 materials give 12 rows, while 2 are filled up with
        // empty ones.
        const int written = std::max(c.filled, def);
        EXPECT_EQ(rows(DO_QUOTA_DET), head + written + sumRows);
        EXPECT_EQ(attr(kpdt::RowCount(DO_QUOTA_DET)), QString::number(written));
        EXPECT_EQ(attr(kpdt::MaxRowIdx(DO_QUOTA_DET)), QString::number(written));
        // the marker lives on the modify page
        if (view->dom.element(kpdt::DeletedRowsID(DO_QUOTA_DET)))
            EXPECT_EQ(attr(kpdt::DeletedRowsID(DO_QUOTA_DET)), u"all"_s);
        // This is what makes the next load with the same value count as unchanged.
        EXPECT_EQ(attr(u"unit"_s, "oldValue"), attr(u"unit"_s));
        for (int r = 0; r < written; ++r)
            EXPECT_EQ(attr(kpdt::RowCtrl(u"materialInfoId"_s, r)).isEmpty(), r >= c.filled) << r;
    }
    // with "|hasMoreForm" the control keeps its old value
    set(u"unit"_s, u"平方米"_s);
    set(u"unit"_s, QString(), "oldValue");
    // An empty old value makes the control count as changed. Since this flag leaves it empty, the
    // control still counts as changed for a following auto-load.
    view->OnAutoLoad(al + u"|hasMoreForm"_s);
    EXPECT_EQ(attr(kpdt::RowCtrl(u"materialName"_s, 0)), u"材料12"_s);
    EXPECT_EQ(attr(kpdt::RowCtrl(u"unit"_s, 1)), u"平方米"_s);
    EXPECT_EQ(attr(u"unit"_s, "oldValue"), QString());
    EXPECT_EQ(attr(kpdt::RowCount(DO_QUOTA_DET)), QString::number(def));
}

TEST_P(BillDetailOps, AutoLoadMessagesHookerAndMonthValues)
{
    materials();
    input(DO_QUOTA);
    // An unknown detail or source object is reported by name in a single message, and the table
    // stays untouched.
    for (const auto &[cmd, text] : std::vector<std::pair<QString, QString>>{
             {u"autoload|nope|materialInfo|"_s, u"名为 nope 的细表 DO 不存在 ！"_s},
             {u"autoload|quotaInfoDet|nope2|"_s, u"名为 nope2 的外键 DO 不存在 ！"_s}}) {
        MessageBoxScript box;
        box.answer(IDOK);
        set(kpdt::RowCount(DO_QUOTA_DET), u"untouched"_s);
        view->OnAutoLoad(cmd);
        EXPECT_EQ(box.texts(), QStringList{text});
        EXPECT_EQ(attr(kpdt::RowCount(DO_QUOTA_DET)), u"untouched"_s);
    }

    // the hooker's own statement and its after-load call
    AlHooker hooker;
    // The two materials have different units, so the unit condition of the command could not
    // return both; seeing them proves that the hooker's statement was used.
    hooker.ownSql = u"select * from materialInfo where materialInfoId in ('M01','M13')"_s;
    cat[DO_QUOTA_DET].hooker = &hooker;
    view->OnAutoLoad(u"autoload|quotaInfoDet|materialInfo|unit|=|unit"_s);
    // The hooker is a local object, so the catalogue must drop its pointer before the test ends.
    cat[DO_QUOTA_DET].hooker = nullptr;
    EXPECT_EQ(hooker.procs, QStringList{u"afterAutoLoad"_s});
    // Two materials, filled up to the five default rows.
    EXPECT_EQ(attr(kpdt::RowCount(DO_QUOTA_DET)), u"5"_s) << rows(DO_QUOTA_DET);
    EXPECT_EQ(attr(kpdt::RowCtrl(u"materialInfoId"_s, 0)), u"M01"_s);
    EXPECT_EQ(attr(kpdt::RowCtrl(u"materialInfoId"_s, 1)), u"M13"_s);

    // a month of one digit is compared with two
    _st_adbdd_field_ *f = FindField(GetDOFields(DO_QUOTA), u"memo"_s);
    ASSERT_TRUE(f);
    const QString typeBefore = f->dataType;
    // Turns a text field into a month field for one call; the definition is shared, so the type is
    // put back before the checks.
    f->dataType = u"month"_s;
    view->dom.setAttribute(view->dom.element(u"memo"_s), u"value"_s, u"2009-3"_s);
    // Called directly, so that the statement can be read without being run. The typed "2009-3" has
    // to become '2009-03', because as text the two are not equal.
    const QString sql = KP_AutoLoadSelect(view.get(), &view->dom,
                                          {u"quotaInfoDet"_s, u"materialInfo"_s, u"memo"_s, u"="_s, u"memo"_s}, false,
                                          DO_QUOTA_DET, DO_MATERIAL);
    f->dataType = typeBefore;
    EXPECT_TRUE(sql.contains(u"'2009-03'"_s)) << sql.toStdString();
    EXPECT_TRUE(sql.startsWith(u"select * from [materialInfo] where ("_s)) << sql.toStdString();
}

TEST_P(BillDetailOps, AutoLoadAssistFiresEveryFieldOfTheRows)
{
    input(DO_QUOTA);
    // Taken from the field definitions in list order, so the expected calls follow the table's own
    // fields.
    const QStringList names = [] {
        QStringList l;
        for (const _st_adbdd_field_ *f = GetDOFields(DO_QUOTA_DET); f; f = f->next)
            l << f->fldName;
        return l;
    }();
    struct Case {
        QString cmd;
        int rows;   // 0: no call
    };
    // The first two are valid, the second ending at U+0001. A count that is not a number, a wrong
    // separator and text after the count each have to stop the whole command, not just part of it.
    const Case cases[] = {
        {u"ALAss?%1,4"_s.arg(DO_QUOTA_DET), 4},
        {u"ALAss?%1,2"_s.arg(DO_QUOTA_DET) + QChar(1) + u"x"_s, 2},
        {u"ALAss?%1,x"_s.arg(DO_QUOTA_DET), 0},
        {u"ALAss?%1;4"_s.arg(DO_QUOTA_DET), 0},
        {u"ALAss?%1,4 and more"_s.arg(DO_QUOTA_DET), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd.toStdString());
        // Drops the calls recorded while the page was opened and by the case before.
        view->dom.clearScriptCalls();
        view->OnAutoLoadAssist(c.cmd);
        QStringList got;
        for (const auto &call : view->dom.scriptCalls())
            if (call.function == u"CallCtrlEventMethod"_s)
                got << call.args.join(u' ');
        QStringList want;
        for (int r = 0; r < c.rows; ++r)
            for (const QString &n : names)
                want << kpdt::RowCtrl(n, r) + u" onchange"_s;
        // The lists are compared in order: all fields of row 0, then all of row 1, and so on. Four
        // rows give four times the number of fields.
        EXPECT_EQ(got, want);
    }
}

KPVT_ENGINES(BillDetailOps);

}  // namespace billdetailops_test
