// Construction-site texts, sub-project identifiers with their refusals, and paid ratios.
#include "app/PostingHelpers.h"
#include "platform/html/DomDocument.h"
#include "tests/app/PostFixture.h"

using kp::test::MessageBoxScript;

namespace {

// Drives the posting helpers through a hooker against rows inserted in each test, then checks the
// return value, the stored columns and the message. The helpers answer 1 when the row may go on
// and 0 when it is refused. Row values reach them in two ways: through the fixture's map, where a
// refusal is left in m_strMsg, or through page controls, where it is shown in a box. A sub-project
// id is resolved before its row is inserted and completed afterwards from the key the row
// received, so the order of those calls matters.
class SubProjTest : public PostTest
{
protected:
    // Makes the hooker take and leave a row's values in the map rather than in page controls. The
    // hooker keeps only the address, so the tests can fill and clear the map between calls without
    // setting it again.
    void mapMode()
    {
        hooker->m_bUseValMap = 1;
        hooker->m_pValMap = &map;
    }
    QHash<QString, QString> map;
};

TEST_P(SubProjTest, SiteTextFromTheProjectPart)
{
    // The three parts cover where the text ends. PP1 to PP5 are joined with a slash up to the
    // first empty one: 'A','3','' gives A/3 and drops the x and y behind the gap, while an empty
    // PP1 gives no text although PP2 is 'b'.
    run(QStringLiteral("insert into projPartDet (projectId,PP1,PP2,PP3,PP4,PP5) values ('P1','A','3','','x','y');"
                       "insert into projPartDet (projectId,PP1,PP2,PP3,PP4,PP5) values ('P1','一','二','三','四','五');"
                       "insert into projPartDet (projectId,PP1,PP2,PP3,PP4,PP5) values ('P1','','b',null,null,null)"));
    // The database assigns the part ids, so they are read back in insertion order to tie each one
    // to its expected text.
    const QStringList ids = rows(QStringLiteral("select projDetId from projPartDet order by projDetId"));
    ASSERT_EQ(ids.size(), 3);
    struct Case { QString id; QString expect; };
    // The last id has no part record. That is not a refusal: the call still returns 1 and the site
    // text becomes empty.
    const QList<Case> cases = {{ids[0], QStringLiteral("A/3")}, {ids[1], QStringLiteral("一/二/三/四/五")},
                               {ids[2], QString()}, {QStringLiteral("99999"), QString()}};
    for (const Case &c : cases) {
        // Leaves exactly one consumption row, so the later select can only meet the row of this
        // case. The 'old' text shows that an empty result is written too and does not just leave
        // the column alone.
        run(QStringLiteral("delete from mtrlConsumeDetail;"
                           "insert into mtrlConsumeDetail (consumeId,projDetId,consSite) values ('C1',%1,'old')").arg(c.id));
        QString site;
        ASSERT_EQ(UpdateConsSiteText(c.id, site, QStringLiteral("mtrlConsumeDetail"), hooker.get()), 1);
        EXPECT_EQ(site, c.expect) << qPrintable(c.id);
        EXPECT_EQ(one(QStringLiteral("select consSite from mtrlConsumeDetail")), c.expect) << qPrintable(c.id);
    }
    // One move row refers to two parts. The names srcMtrlMove and desMtrlMove both lead to the
    // mtrlMove table and choose which pair of columns is used, srcProjDetId with srcConsSite or
    // desProjDetId with desConsSite.
    run(QStringLiteral("insert into mtrlMove (moveId,srcProjDetId,desProjDetId) values ('M1',%1,%2)").arg(ids[0], ids[1]));
    QString src, des;
    ASSERT_EQ(UpdateConsSiteText(ids[0], src, QStringLiteral("srcMtrlMove"), hooker.get()), 1);
    ASSERT_EQ(UpdateConsSiteText(ids[1], des, QStringLiteral("desMtrlMove"), hooker.get()), 1);
    EXPECT_EQ(one(QStringLiteral("select srcConsSite,desConsSite from mtrlMove")), QStringLiteral("A/3|一/二/三/四/五"));
    // a part id that is no number is refused before any statement
    QString bad;
    EXPECT_EQ(UpdateConsSiteText(QStringLiteral("1 or 1=1"), bad, QStringLiteral("mtrlConsumeDetail"), hooker.get()), 0);
}

TEST_P(SubProjTest, NewSubProjectTakesTheKeyItsLineReceived)
{
    mapMode();
    // an empty table: no identifier entered, the line's own key after the insert
    auto insertLine = [&](const QString &name, const QString &entered, const QString &type) -> QString {
        // Drops the id left by the line before, which would otherwise go into the next insert as
        // if it had been resolved for it.
        map.clear();
        map.insert(QStringLiteral("subProjType"), type);
        // Has to run before the insert: it checks the name and type against the stored lines and
        // leaves the id to be stored in the map, where the insert picks it up.
        if (!ResolveSubProjectId(QStringLiteral("insteadIns"), QStringLiteral("projContDet"), QStringLiteral("projContDetId"),
                                 QStringLiteral("projContDet"), QString(), QStringLiteral("P1"), entered, name, hooker.get()))
            return QStringLiteral("<refused>");
        const QString id = map.value(QStringLiteral("subProjectId"));
        run(QStringLiteral("insert into projContDet (projContId,projectId,subProjectId,subProjectName,subProjType) values ('PC1','P1','%1','%2','%3')")
                .arg(id, name, type));
        // Read directly after the insert, while the last generated key is still that of this line.
        const QString key = QString::number(agent->GetLastInsertId());
        // Completes a line whose id could not be known before it had a key, as prefix plus key, in
        // the table and in the map. An id that was already found or entered is kept, as the AZ-1
        // case below shows.
        if (!SetNewSubProjectId(QStringLiteral("projContDet"), QStringLiteral("projContDetId"), key, hooker.get()))
            return QStringLiteral("<failed>");
        // Returns the stored id and the key as "id@key". The callers split it at the @, so they
        // can build the expected id without knowing which key the database gave.
        return one(QStringLiteral("select subProjectId from projContDet where projContDetId=%1").arg(key)) + u'@' + key;
    };
    // keys that are not max+1 (a removed last line) show that the real key is used
    run(QStringLiteral("insert into projContDet (projContId,projectId,subProjectId,subProjectName) values ('X','P9','Q','q');"
                       "insert into projContDet (projContId,projectId,subProjectId,subProjectName) values ('X','P9','R','r')"));
    // With the table empty again, a guess of max+1 would give 1. The expectations use the key
    // reported for the insert, whatever the counter has reached.
    run(QStringLiteral("delete from projContDet"));
    const QString first = insertLine(QStringLiteral("土建"), QString(), QStringLiteral("分部分项"));
    const QString key1 = first.section(u'@', 1);
    EXPECT_EQ(first.section(u'@', 0, 0), QStringLiteral("PTZKP-") + key1);
    EXPECT_EQ(map.value(QStringLiteral("subProjectId")), QStringLiteral("PTZKP-") + key1);
    // the same name takes the first line's identifier
    EXPECT_EQ(insertLine(QStringLiteral("土建"), QString(), QStringLiteral("分部分项")).section(u'@', 0, 0), QStringLiteral("PTZKP-") + key1);
    // an entered identifier of a new name stays
    EXPECT_EQ(insertLine(QStringLiteral("安装"), QStringLiteral("AZ-1"), QStringLiteral("分部分项")).section(u'@', 0, 0), QStringLiteral("AZ-1"));
    // a table without a prefix leaves the identifier empty
    EXPECT_EQ(SubProjectIdPrefix(QStringLiteral("someDet")), QString());
    EXPECT_EQ(SubProjectIdPrefix(QStringLiteral("subletClaimDet")), QStringLiteral("FBSPZKP-"));
    // a changed type of an existing sub-project is refused, without a row number under the save engine
    EXPECT_EQ(insertLine(QStringLiteral("土建"), QString(), QStringLiteral("措施项目")), QStringLiteral("<refused>"));
    // In map mode no box is scripted, because the text is only left in m_strMsg. It starts with a
    // blank and names no row.
    EXPECT_EQ(hooker->m_strMsg, QStringLiteral(" 不能将子项目：“土建”的子项目类别：“分部分项”修改为：“措施项目”！"));

    // update: an existing name gives its identifier, a new one the prefix and the line's key
    map.clear();
    // An update has no new key to wait for, so the id of a new name is made at once from this row
    // id: PTZKP- and 77 give PTZKP-77.
    hooker->m_strRowID = QStringLiteral("77");
    // The entered "zz" does not survive an update: the stored name 安装 brings its own id AZ-1.
    ASSERT_EQ(ResolveSubProjectId(QStringLiteral("insteadUpd"), QStringLiteral("projContDet"), QStringLiteral("projContDetId"),
                                  QStringLiteral("projContDet"), QString(), QStringLiteral("P1"), QStringLiteral("zz"),
                                  QStringLiteral("安装"), hooker.get()), 1);
    EXPECT_EQ(map.value(QStringLiteral("subProjectId")), QStringLiteral("AZ-1"));
    ASSERT_EQ(ResolveSubProjectId(QStringLiteral("insteadUpd"), QStringLiteral("projContDet"), QStringLiteral("projContDetId"),
                                  QStringLiteral("projContDet"), QString(), QStringLiteral("P1"), QStringLiteral("zz"),
                                  QStringLiteral("新项"), hooker.get()), 1);
    EXPECT_EQ(map.value(QStringLiteral("subProjectId")), QStringLiteral("PTZKP-77"));
    // A mode that is neither an insert nor an update passes with 1, even with a view name that
    // does not exist.
    EXPECT_EQ(ResolveSubProjectId(QStringLiteral("other"), QString(), QString(), QStringLiteral("nosuchview"), QString(), QString(), QString(), QString(), hooker.get()), 1);
}

TEST_P(SubProjTest, DuplicateIdentifierAndLaterBusinessRefusals)
{
    // One name and id in the contract's table and one in the change's table, so a clash can be
    // told apart as a duplicate or as something a later stage added.
    run(QStringLiteral("insert into subletContSubProjDet (subletContId,projectId,subProjectId,subProjectName,subProjType) values ('SC1','P1','FBZKP-1','墙面','分部分项');"
                       "insert into slCtSubProjChgDet (subletContId,projectId,subProjectId,subProjectName,subProjType) values ('SC1','P1','FBBGZKP-5','地面','分部分项')"));
    const QString view = QStringLiteral("v_slSubProjInfo"), later = QStringLiteral("v_slChgSubProjInfo");
    struct Case { const char *mode; QString id, name; int ok; QString msg; };
    // The same id with the same name passes, since one sub-project may have several rows; FBZKP-1
    // with 顶面 is refused because the id belongs to 墙面. The name 地面 and the id FBBGZKP-5 are each
    // refused on their own as taken by the later stage, and FB-9 with an unused name passes.
    const QList<Case> cases = {
        {"forIns", QStringLiteral("FBZKP-1"), QStringLiteral("墙面"), 1, QString()},
        {"forIns", QStringLiteral("FBZKP-1"), QStringLiteral("顶面"), 0,
         QStringLiteral(" 子项目：“顶面”的子项目编号与子项目：“墙面”的子项目编号重复，\n\n 请重新指定子项目编号！")},
        {"insteadIns", QString(), QStringLiteral("地面"), 0,
         QStringLiteral(" 不能使用在后序业务中新增加的 子项目：“地面”的名称，\n\n 请重新指定子项目的名称！")},
        {"insteadUpd", QString(), QStringLiteral("地面"), 0,
         QStringLiteral(" 不能使用在后序业务中新增加的 子项目：“地面”的名称，\n\n 请重新指定子项目的名称！")},
        {"insteadIns", QStringLiteral("FBBGZKP-5"), QStringLiteral("新的"), 0,
         QStringLiteral(" 不能使用在后序业务中新增加的 子项目：“地面”的子项目编号，\n\n 请重新指定子项目的编号！")},
        {"insteadIns", QStringLiteral("FBZKP-1"), QStringLiteral("墙面"), 1, QString()},
        {"insteadIns", QStringLiteral("FB-9"), QStringLiteral("新的"), 1, QString()},
    };
    hooker->m_bUseValMap = 1;
    hooker->m_pValMap = &map;
    for (const Case &c : cases) {
        // A passing case expects an empty message, so the text of the refusal before it must not
        // remain.
        hooker->m_strMsg.clear();
        map.clear();
        // Same type as the stored rows, so that a refusal for a changed type cannot hide the one
        // being tested.
        map.insert(QStringLiteral("subProjType"), QStringLiteral("分部分项"));
        const QString mode = QString::fromLatin1(c.mode);
        // The forIns calls pass no table and no later view, so only the clash of ids is tested
        // there; the other modes pass both.
        EXPECT_EQ(ResolveSubProjectId(mode, mode == QLatin1String("forIns") ? QString() : QStringLiteral("subletContSubProjDet"),
                                      QString(), view, mode == QLatin1String("forIns") ? QString() : later,
                                      QStringLiteral("P1"), c.id, c.name, hooker.get()), c.ok) << c.mode << " " << qPrintable(c.name);
        EXPECT_EQ(hooker->m_strMsg, c.msg) << c.mode << " " << qPrintable(c.name);
    }
    // on a page the row number comes first and the box shows it
    hooker->m_bUseValMap = 0;
    // Cleared together with the flag, so nothing more goes through the map and the refusal is
    // shown in a box.
    hooker->m_pValMap = nullptr;
    hooker->m_strRealRowIdx = QStringLiteral("3");
    // Scripted before the call, because the box is answered while the helper is still running.
    MessageBoxScript box;
    box.answer(IDOK);
    // The apostrophe in the name must reach the comparison and the box unchanged; unescaped in a
    // statement it would end the SQL string early.
    EXPECT_EQ(ResolveSubProjectId(QStringLiteral("forIns"), QString(), QString(), view, QString(), QStringLiteral("P1"),
                                  QStringLiteral("FBZKP-1"), QStringLiteral("O'顶"), hooker.get()), 0);
    EXPECT_EQ(box.last().text, QStringLiteral("第 3 行的 子项目：“O'顶”的子项目编号与子项目：“墙面”的子项目编号重复，\n\n 请重新指定子项目编号！"));
    EXPECT_EQ(box.last().icon(), kp::win::MsgIcon::Information);
}

TEST_P(SubProjTest, PaidRatio)
{
    // SP1 is paid by two payments, so posting PO1 must also count the line of PO2: 100 + 0.1 of
    // 300 is 33.3667, kept as 33.367. I1 has one line, 30 of 120, which is 25.
    run(QStringLiteral("insert into mtrlInstock (instockId,totalAmount) values ('I1',120);"
                       "insert into subletPrg (subletPrgId,ttlPrgAmt) values ('SP1',300);"
                       "insert into payOutDet1 (payOutId,billId,tblName,ttlAmt,payAmt) values ('PO1','I1','mtrlInstock',120,30);"
                       "insert into payOutDet1 (payOutId,billId,tblName,ttlAmt,payAmt) values ('PO1','SP1','subletPrg',300,100);"
                       "insert into payOutDet1 (payOutId,billId,tblName,ttlAmt,payAmt) values ('PO2','SP1','subletPrg',300,0.1)"));
    // The mode is given in capitals here and in small letters further down; both are taken as an
    // insert.
    ASSERT_EQ(UpdatePayRatio(QStringLiteral("PO1"), QStringLiteral("INS"), hooker.get()), 1);
    EXPECT_EQ(one(QStringLiteral("select payRat from mtrlInstock")), QStringLiteral("25"));
    EXPECT_EQ(one(QStringLiteral("select payRat from subletPrg")), QStringLiteral("33.367"));
    // removing the only payment of a bill sets its ratio to 0
    ASSERT_EQ(UpdatePayRatio(QStringLiteral("PO1"), QStringLiteral("del"), hooker.get()), 1);
    EXPECT_EQ(one(QStringLiteral("select payRat from mtrlInstock")), QStringLiteral("0"));
    EXPECT_EQ(one(QStringLiteral("select payRat from subletPrg")), QStringLiteral("0.033"));
    // A payment without lines has no bill to update and counts as success.
    EXPECT_EQ(UpdatePayRatio(QStringLiteral("none"), QStringLiteral("ins"), hooker.get()), 1);
    // bills of one table in one statement; a bill on two lines takes the later line's ratio
    run(QStringLiteral("insert into mtrlInstock (instockId,totalAmount) values ('I3',100);"
                       "insert into mtrlInstock (instockId,totalAmount) values ('I4',200);"
                       "insert into payOutDet1 (payOutId,billId,tblName,ttlAmt,payAmt) values ('PO3','I3','mtrlInstock',100,10);"
                       "insert into payOutDet1 (payOutId,billId,tblName,ttlAmt,payAmt) values ('PO3','I3','mtrlInstock',100,20);"
                       "insert into payOutDet1 (payOutId,billId,tblName,ttlAmt,payAmt) values ('PO3','I4','mtrlInstock',200,50)"));
    ASSERT_EQ(UpdatePayRatio(QStringLiteral("PO3"), QStringLiteral("ins"), hooker.get()), 1);
    // Both lines of I3 count, 10 + 20 of 100, which gives 30; I4 has 50 of 200, which gives 25.
    EXPECT_EQ(rows(QStringLiteral("select instockId,payRat from mtrlInstock where instockId in ('I3','I4') order by instockId")),
              QStringList({QStringLiteral("I3|30"), QStringLiteral("I4|25")}));
    ASSERT_EQ(UpdatePayRatio(QStringLiteral("PO3"), QStringLiteral("del"), hooker.get()), 1);
    // I3 ends at 10, its 30 less the 20 of the later line, while I4 loses its only payment and
    // falls to 0.
    EXPECT_EQ(rows(QStringLiteral("select instockId,payRat from mtrlInstock where instockId in ('I3','I4') order by instockId")),
              QStringList({QStringLiteral("I3|10"), QStringLiteral("I4|0")}));
}

TEST_P(SubProjTest, OnAPageTheRowsControlsAreRead)
{
    run(QStringLiteral("insert into projClaimDet (projClaimId,projectId,subProjectId,subProjectName,subProjType) values ('CL1','P1','GCSPZKP-4','门窗','分部分项')"));
    kp::html::DomDocument doc;
    // The controls carry their row index as a suffix. Row 2 has a type other than the stored one,
    // row 5 the same type and an id "x" that is to be replaced.
    doc.writePage(QStringLiteral("<html><body><form><input name=subProjType_2 value=\"措施项目\"><input name=subProjectId_2 value=\"\">"
                                 "<input name=subProjType_5 value=\"分部分项\"><input name=subProjectId_5 value=\"x\"></form></body></html>"));
    _st_kpDOHook b;
    b.nPageKind = KP_PK_INPUT;
    // The hooker works on this local document through its address, so the document must outlive
    // the calls below.
    b.pDocInter = &doc;
    hooker->Init(&b);
    // Selects the controls ending in _5 for reading the type and for writing the id.
    hooker->SetRowIdx(QStringLiteral("5"));
    ASSERT_EQ(ResolveSubProjectId(QStringLiteral("insteadIns"), QStringLiteral("projClaimDet"), QStringLiteral("projClaimDetId"),
                                  QStringLiteral("projClaimDet"), QString(), QStringLiteral("P1"), QString(), QStringLiteral("门窗"), hooker.get()), 1);
    // The id found by name replaces the "x" in the control; the call itself was given an empty
    // entered id.
    EXPECT_EQ(doc.attribute(doc.element(QStringLiteral("subProjectId_5")), QStringLiteral("value")), QStringLiteral("GCSPZKP-4"));
    // the second page row changes the type: refused with its number
    hooker->SetRowIdx(QStringLiteral("2"));
    // The two indexes differ on purpose: 2 finds the controls, while 1 is the number the user
    // reads in the message.
    hooker->SetRealRowIdx(QStringLiteral("1"));
    MessageBoxScript box;
    box.answer(IDOK);
    EXPECT_EQ(ResolveSubProjectId(QStringLiteral("insteadIns"), QStringLiteral("projClaimDet"), QStringLiteral("projClaimDetId"),
                                  QStringLiteral("projClaimDet"), QString(), QStringLiteral("P1"), QString(), QStringLiteral("门窗"), hooker.get()), 0);
    EXPECT_EQ(box.last().text, QStringLiteral("不能将第 1 行的 子项目：“门窗”的子项目类别：“分部分项”修改为：“措施项目”！"));
    // The refused row's control is still empty, so the known id of 门窗 was not written to it.
    EXPECT_EQ(doc.attribute(doc.element(QStringLiteral("subProjectId_2")), QStringLiteral("value")), QString());
}

// Tests written with TEST_P run only once their suite is instantiated with parameters, so a new
// suite needs such a line as well.
KP_POST_ENGINES(SubProjTest);

}  // namespace
