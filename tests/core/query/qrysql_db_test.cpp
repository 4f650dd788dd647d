// Advanced-query statements of the shipped customer and consultation objects, run on both engines.
#include "core/base/KpCatalog.h"
#include "core/query/DlgQryConfig.h"
#include "tests/core/views/ViewFixture.h"

namespace qrysqldb_test {
using namespace kpvt;

class QryDb : public ViewDbTest
{
protected:
    void SetUp() override
    {
        ViewDbTest::SetUp();
        // A skip or a fatal failure in the base SetUp only leaves that function, so it must be
        // checked here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        g_strCurrUserName = QStringLiteral("张三");
        // The user may see others' records unless a case takes the right away.
        for (quint32 d : {DO_CUSTOMER, DO_CONSUL}) {
            // The attributes are shared by the whole program, so they are copied before the rights
            // are changed, and TearDown writes them back.
            kept[d] = *KP_GetViewAttr(d);
            KP_GetViewAttr(d)->granted |= 0x80 | 0x100;
        }
        // C1 and C3 belong to the current user and C2 to someone else. C3 has no date, which keeps
        // it out of date comparisons.
        run(QStringLiteral(
            "insert into customer (custId,custName,createDate,operator) values ('C1','王五','2024-03-05','张三');"
            "insert into customer (custId,custName,createDate,operator) values ('C2','O''Brien','2024-05-01','李四');"
            "insert into customer (custId,custName,createDate,operator) values ('C3','李四',null,'张三');"
            "insert into custConsul (custConsulId,consulDate,custName,consulWay,isAudited) values "
            "('ZX1','2024-02-01','王五','电话',1);"
            "insert into custConsul (custConsulId,consulDate,custName,consulWay,isAudited) values "
            "('ZX2','2024-02-03','李四','上门',0)"));
    }
    void TearDown() override
    {
        g_strCurrUserName.clear();
        // After a skipped SetUp kept is empty and the loop does nothing.
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            *KP_GetViewAttr(it.key()) = it.value();
        ViewDbTest::TearDown();
    }

    _st_QryCdtn row(quint32 doid, const char *fld, int way, const char *v, int lb = 0, int rb = 0, int comb = 1)
    {
        _st_QryCdtn c;
        // The condition points at the object's own field definition, not at a copy of it.
        c.field = FindField(GetDOFields(doid), QString::fromUtf8(fld));
        c.matchIdx = way;
        c.matchObj = QString::fromUtf8(v);
        c.leftBracket = lb;
        c.rightBracket = rb;
        c.combinWay = comb;
        return c;
    }
    // Builds from the kept setting and runs the statement: the first column of every row.
    QStringList query(quint32 doid, const QList<_st_QryCdtn> &rows, const QStringList &disCols,
                      const QStringList &sortCols)
    {
        // Copied into members because the parameter block takes their addresses. sql and text stay
        // there as well, so a case can check them after the call.
        cdtns = rows;
        dis = disCols;
        sorts = sortCols;
        _stQryCfgParam p;
        p.useKept = 1;
        p.colsDO = p.cdtnDO = int(doid);
        p.cdtns = &cdtns;
        p.disCols = &dis;
        p.sortCols = &sorts;
        p.sql = &sql;
        p.cdtnText = &text;
        p.autoLoad = &autoLoad;
        EXPECT_EQ(KP_BuildQueryFromKept(&p, nullptr), 1);
        CKpRs rs;
        QStringList out;
        EXPECT_TRUE(rs.GetRs(sql)) << qPrintable(sql);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QString v;
            rs.GetFldVal(short(0), v);
            out << v;
        }
        return out;
    }

    QHash<quint32, _VIEW_ATTR_> kept;
    QList<_st_QryCdtn> cdtns;
    QStringList dis, sorts;
    QString sql, text;
    int autoLoad = 0;
};

TEST_P(QryDb, CustomerConditionsAndOrder)
{
    // A quote in a value, a date comparison, or-joined in brackets; descending by the key.
    const QList<_st_QryCdtn> rows = {row(DO_CUSTOMER, "custName", 2, "O'Bri", 1, 0, 0),
                                     row(DO_CUSTOMER, "createDate", 15, "2024-3-1", 0, 1, 1)};
    // C2 matches by its name, and C1 by its date, 2024-03-05. C3 matches neither, as a comparison
    // with null is not true in SQL. The descending order then puts C2 first.
    EXPECT_EQ(query(DO_CUSTOMER, rows, {QStringLiteral("客户编号"), QStringLiteral("客户名称")},
                    {QStringLiteral("客户编号"), QStringLiteral("↓")}),
              QStringList({"C2", "C1"})) << qPrintable(sql);
    EXPECT_EQ(text, QStringLiteral("(客户名称 包含 O'Bri  <b>或者</b> 登记日期 大于等于 2024-03-01 )"));
    // With no conditions all three rows come back, including the one entered by 李四, because SetUp
    // granted the right to see others' records.
    EXPECT_EQ(query(DO_CUSTOMER, {}, {QStringLiteral("客户名称")}, {QStringLiteral("客户名称"), QStringLiteral("↑")}).size(), 3) << qPrintable(sql);
    EXPECT_EQ(text, QStringLiteral(" 全部 "));

    // Someone who may not see others' records gets only their own.
    _VIEW_ATTR_ *va = KP_GetViewAttr(DO_CUSTOMER);
    // A right is withheld here by marking it as controlled and also taking it out of granted.
    va->controlled |= 0x80 | 0x100;
    va->granted &= ~(0x80u | 0x100u);
    // The missing right removes C2, and the condition on 王 removes C1, whose name is 王五, so C3 is
    // left.
    EXPECT_EQ(query(DO_CUSTOMER, {row(DO_CUSTOMER, "custName", 3, "王", 0, 0, 1)}, {QStringLiteral("客户编号")},
                    {QStringLiteral("客户编号"), QStringLiteral("↑")}),
              QStringList({"C3"})) << qPrintable(sql);
}

TEST_P(QryDb, ConsultationUnderApproval)
{
    const int audit = g_bAuditFunc;
    g_bAuditFunc = 1;
    // Gives consultations one approval step, so that the query is built for an object under
    // approval.
    run(QStringLiteral("insert into _tq_auditCfg (doName,auditStep,auditorType) values ('custConsul',1,'指定人员')"));
    const QStringList got = query(DO_CONSUL, {row(DO_CONSUL, "consulDate", 17, "2024-02-02")},
                                  {QStringLiteral("咨询单号"), QStringLiteral("咨询方式")}, {});
    // Put back as soon as the query has run, because the switch is global and the cases after this
    // one depend on it.
    g_bAuditFunc = audit;
    EXPECT_EQ(got, QStringList({"ZX1"})) << qPrintable(sql);
    // isAudited was not among the chosen columns. It is added after them, so the first column that
    // query() reads is still the consultation number.
    EXPECT_TRUE(sql.contains(QLatin1String(",consulWay,isAudited from custConsul"))) << qPrintable(sql);
}

KPVT_ENGINES(QryDb);

}  // namespace qrysqldb_test
