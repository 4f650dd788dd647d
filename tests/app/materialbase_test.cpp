// Material types and materials on a real database (SQLite and PostgreSQL), with the hookers bound
// to a value map or to a page: the level codes of new and changed types, the codes of a type in
// use, the numbers of materials, the rent checks and the rent views' texts.
#include "app/finance/DHBaseData.h"
#include "core/base/KpCoreServices.h"
#include "core/data/KpGlobals.h"
#include "core/save/DOSave.h"
#include "platform/html/DomDocument.h"
#include "tests/app/ValueMapPostFixture.h"
#include "tests/common/EventPump.h"

#include <QAtomicInt>
#include <QScopeGuard>
#include <QThread>

namespace materialbase_test {

using kp::test::MessageBoxScript;

QString L(const char *s) { return QString::fromUtf8(s); }

const char *const kTypeLevels[] = {"MT1", "MT1No", "MT2", "MT2No", "MT3", "MT3No"};

class MaterialBaseTest : public ValueMapPostTest
{
protected:
    void SetUp() override
    {
        ValueMapPostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *t : {"materialType", "materialInfo", "mtrlCostPlanDet", "mtrlCostPlanChgDet", "v_RISettle", "_tq_billIdSeq"})
            run(QStringLiteral("delete from %1").arg(L(t)));
        savedUser = g_strCurrUserName;
        g_strCurrUserName = L("材料员");
    }
    void TearDown() override
    {
        g_strCurrUserName = savedUser;
        for (CKpDOHooker *h : {static_cast<CKpDOHooker *>(&type), static_cast<CKpDOHooker *>(&mtrl)}) {
            _st_kpDOHook none;
            h->Init(&none);
        }
        ValueMapPostTest::TearDown();
    }

    // A page holding the controls named, with their values.
    static QString page(const Values &v)
    {
        QString h = QStringLiteral("<html><body><form>");
        for (auto it = v.begin(); it != v.end(); ++it)
            h += QStringLiteral("<input name=%1 value=\"%2\">").arg(it.key(), kp::html::escapeHtmlAttr(it.value()));
        return h + QStringLiteral("</form></body></html>");
    }
    // Binds the hooker to the map, or to a page made of it (onPage).
    void bindTo(CKpDOHooker &h, Values *v, bool onPage)
    {
        if (!onPage) {
            bind(h, v);
            return;
        }
        doc = std::make_unique<kp::html::DomDocument>();
        doc->writePage(page(*v));
        _st_kpDOHook b;
        b.pDocInter = doc.get();
        h.m_bUseValMap = 0;
        h.m_pValMap = nullptr;
        h.m_strMsg.clear();
        h.Init(&b);
    }
    QString ctrl(CKpDOHooker &h, const char *name) { return h.GetCtrlAttr(L(name)); }

    // A new type saved by the instead-insert; the refusal text ("" when saved).
    QString insertType(Values v, bool onPage, QString *code = nullptr)
    {
        for (const char *c : kTypeLevels)
            v.insert(L(c), v.value(L(c)));
        v.insert(QStringLiteral("MTId"), QString());
        bindTo(type, &v, onPage);
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        EXPECT_EQ(type.TrgInsteadIns(&ok), 1);
        finish(ok);
        if (code)
            *code = ctrl(type, "MTId");
        if (onPage) {
            EXPECT_LE(boxes.count(), 1);
            return boxes.count() ? boxes.last().text : QString();
        }
        return type.m_strMsg;
    }
    // The type changed by the instead-update and the key-change answer (as the modify page runs them).
    QString updateType(const QString &id, Values v, bool onPage)
    {
        bindTo(type, &v, onPage);
        type.SetRowID(id);
        MessageBoxScript boxes;
        boxes.answerRest(IDOK);
        EXPECT_TRUE(agent->BeginTrans());
        int ok = 1;
        EXPECT_EQ(type.TrgInsteadUpd(&ok), 1);
        QStringList in, out;
        if (ok && type.CommonProc(KpHookCmd::OnFKUpd, in, out) == 1)
            ok = 0;
        finish(ok);
        type.SetRowID(QString());
        return onPage ? (boxes.count() ? boxes.last().text : QString()) : type.m_strMsg;
    }
    QString typeId(const char *mtid) { return one(QStringLiteral("select mtrlTypeId from materialType where MTId='%1'").arg(L(mtid))); }
    // A type written directly.
    void storeType(int id, const char *mtid, const char *mt1, const char *no1, const char *mt2 = "", const char *no2 = "")
    {
        run(QStringLiteral("insert into materialType (mtrlTypeId,MTId,MT1,MT1No,MT2,MT2No,MT3,MT3No) values (%1,'%2','%3','%4','%5','%6','','')")
                .arg(id)
                .arg(L(mtid), L(mt1), L(no1), L(mt2), L(no2)));
    }

    // The number a new material of the type code gets (given: the numbers given out before in the save).
    int number(const QString &mtid, QString &id, QStringList *given = nullptr)
    {
        Values v{{QStringLiteral("MTId"), mtid}};
        bind(mtrl, &v);
        int result = -1;
        EXPECT_EQ(mtrl.GetFormalIDForJet(id, given ? QStringLiteral("1") : QString(), given, &result), 1);
        return result;
    }

    CDHMaterialType type;
    CDHMtrlInfo mtrl;
    std::unique_ptr<kp::html::DomDocument> doc;
    QString savedUser;
};
KP_POST_ENGINES(MaterialBaseTest);

// ---- type codes ----

TEST_P(MaterialBaseTest, NewTypesAreCodedLevelByLevel)
{
    struct Case
    {
        Values typed;
        const char *mtid;      // the code written, or "" for a refusal
        const char *refusal;
    };
    const QList<Case> cases = {
        {{{"MT1", L("主材")}}, "001000000", ""},
        // the level-1 name has 001 whatever was typed; level 2 numbered; empty level 3 gives 000
        {{{"MT1", L("主材")}, {"MT1No", L("7")}, {"MT2", L("板材")}}, "001001000", ""},
        {{{"MT1", L("主材")}, {"MT2", L("管材")}}, "001002000", ""},
        {{{"MT1", L("主材")}, {"MT2", L("管材")}, {"MT3", L("钢管")}}, "001002001", ""},
        // a typed two-digit code is padded; a typed four-character code loses its first character
        {{{"MT1", L("辅材")}, {"MT1No", L("12")}}, "012000000", ""},
        {{{"MT1", L("五金")}, {"MT1No", L("A9BC")}}, "9BC000000", ""},
        {{{"MT1", L("灯具")}, {"MT1No", L("012")}}, "", " 一级类别编号与同级其他类别的编号重复，请重新填写或清空由系统自动生成！"},
        {{{"MT1", L("灯具")}, {"MT1No", L("木")}}, "", " 一级类别编号已超出三位（一个汉字占两个字节），请使用字符与数字的混合编号或重新调整同级类别编号的最大值！"},
        // numbered after the highest numeric code of the level (9BC is not numeric)
        {{{"MT1", L("灯具")}}, "013000000", ""},
        // level 3 under an empty level 2: numbered among the types whose level 2 is empty
        {{{"MT1", L("主材")}, {"MT3", L("钢钉")}}, "001000001", ""},
        {{{"MT1", L("主材")}, {"MT2No", L("5")}}, "", " “二级类别”名称不能为空，请填写完整！"},
        {{{"MT1", L("")}, {"MT1No", L("5")}}, "", " “一级类别”名称不能为空，请填写完整！"},
        {{{"MT1", L("   ")}}, "", " “一级类别”名称不能为空，请填写完整！"},
        // a quote and markup are kept as typed
        {{{"MT1", L("O'Neil<b>")}, {"MT2", L("x'y")}}, "014001000", ""},
    };
    for (bool onPage : {false, true}) {
        SCOPED_TRACE(onPage ? "page" : "value map");
        run(L("delete from materialType"));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.typed.value(QStringLiteral("MT1")).toStdString() + "/" + c.typed.value(QStringLiteral("MT2")).toStdString());
            const QString before = one(L("select count(*) from materialType"));
            QString code;
            EXPECT_EQ(insertType(c.typed, onPage, &code), L(c.refusal));
            if (*c.mtid) {
                EXPECT_EQ(code, L(c.mtid));
                EXPECT_EQ(one(QStringLiteral("select MT1,MT2,MT3,operator from materialType where MTId='%1'").arg(L(c.mtid))),
                          QStringList({c.typed.value(QStringLiteral("MT1")), c.typed.value(QStringLiteral("MT2")), c.typed.value(QStringLiteral("MT3")),
                                       L("材料员")})
                              .join(u'|'));
            } else {
                EXPECT_EQ(one(L("select count(*) from materialType")), before);
            }
        }
        EXPECT_EQ(rows(L("select MTId,MT1No,MT2No,MT3No from materialType where MT1='主材' order by MTId")),
                  (QStringList{L("001000000|001||"), L("001000001|001||001"), L("001001000|001|001|"), L("001002000|001|002|"),
                               L("001002001|001|002|001")}));
    }
}

TEST_P(MaterialBaseTest, NumberingStopsAt999)
{
    // ids far above the ones the database gives the types the routine writes (PostgreSQL's counter does
    // not move for these)
    storeType(9001, "999000000", "甲", "999");
    storeType(9002, "001998000", "乙", "001", "丙", "998");
    const QString tooLong = L(" %1级类别编号已超出三位（一个汉字占两个字节），请使用字符与数字的混合编号或重新调整同级类别编号的最大值！");
    EXPECT_EQ(insertType({{"MT1", L("丁")}}, false), tooLong.arg(L("一")));
    QString code;
    EXPECT_EQ(insertType({{"MT1", L("乙")}, {"MT2", L("戊")}}, false, &code), QString());
    EXPECT_EQ(code, L("001999000"));
    EXPECT_EQ(insertType({{"MT1", L("乙")}, {"MT2", L("己")}}, true), tooLong.arg(L("二")));
    // a typed code is still taken
    EXPECT_EQ(insertType({{"MT1", L("丁")}, {"MT1No", L("A01")}}, false, &code), QString());
    EXPECT_EQ(code, L("A01000000"));
    EXPECT_EQ(one(L("select count(*) from materialType")), L("4"));
}

// ---- types in use ----

TEST_P(MaterialBaseTest, CodesOfATypeInUseAreReadOnlyAndKept)
{
    ASSERT_EQ(insertType({{"MT1", L("主材")}, {"MT2", L("板材")}}, false), QString());
    ASSERT_EQ(insertType({{"MT1", L("辅材")}, {"MT2", L("胶\"<水>")}}, false), QString());
    const QString used = typeId("001001000"), unused = typeId("002001000");
    run(QStringLiteral("insert into materialInfo (materialInfoId,materialName,mtrlTypeId,MTId,materialType) values ('0010010000001','细木工板',%1,'001001000','主材/板材')")
            .arg(used));
    _st_adbdd_field_ f;
    struct Case
    {
        QString id;
        const char *field;
        int input;
        const char *value;
        const char *html;   // "" when the framework renders the cell
    };
    const QList<Case> cases = {
        {used, "MT2No", 0, "001", "<input type=text name=MT2No maxLength=20 value=\"001\" oldValue=\"001\" doid='399' rowIdx='0' colIdx='7' style=\"color: #686868\" readonly>"},
        {used, "MT1No", 0, "a\"<b>", "<input type=text name=MT1No maxLength=20 value=\"a&quot;&lt;b&gt;\" oldValue=\"a&quot;&lt;b&gt;\" doid='399' rowIdx='0' colIdx='7' style=\"color: #686868\" readonly>"},
        {used, "MT2No", 1, "001", ""},   // input page
        {used, "MT2", 0, "板材", ""},    // names stay editable
        {unused, "MT2No", 0, "001", ""},
        {L("1 or 1=1"), "MT2No", 0, "001", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.id.toStdString());
        f.fldName = L(c.field);
        type.SetRowID(c.id);
        QString html, value = L(c.value), a = L("1"), b = L("1");
        EXPECT_EQ(type.GetFVTdHtml(html, &f, value, a, b, c.input, 0), *c.html ? 1 : 0);
        EXPECT_EQ(html, L(c.html));
    }
    type.SetRowID(QString());

    // an import (or a crafted page) sending other codes: the stored ones stay; the renamed level 2
    // reaches the materials and the cost-plan rows
    run(QStringLiteral("insert into mtrlCostPlanDet (mtrlCPId,materialInfoId,mtrlTypeId,MTId,materialType) values ('CP1','0010010000001',%1,'001001000','主材/板材');"
                       "insert into mtrlCostPlanChgDet (mtrlCPChgId,materialInfoId,mtrlTypeId,MTId,materialType) values ('CG1','0010010000001',%1,'001001000','主材/板材')")
            .arg(used));
    const QString copies = QStringLiteral("select MTId,materialType from %1 where mtrlTypeId=") + used;
    struct Upd
    {
        bool onPage;
        Values sent;
        const char *mtid, *path;
    };
    const QList<Upd> upds = {
        {false, {{"MT1", L("主材")}, {"MT1No", L("777")}, {"MT2", L("面板")}, {"MT2No", L("888")}, {"MT3", L("")}, {"MT3No", L("")}}, "001001000", "主材/面板"},
        {true, {{"MT1", L("主材")}, {"MT1No", L("001")}, {"MT2", L("面板")}, {"MT2No", L("009")}, {"MT3", L("红")}, {"MT3No", L("")}}, "001001001", "主材/面板/红"},
        // the name path decides: the codes of the other type with these names
        {false, {{"MT1", L("辅材")}, {"MT2", L("胶\"<水>")}, {"MT3", L("红")}}, "002001001", "辅材/胶\"<水>/红"},
    };
    for (const Upd &u : upds) {
        SCOPED_TRACE(u.path);
        EXPECT_EQ(updateType(used, u.sent, u.onPage), QString());
        EXPECT_EQ(one(QStringLiteral("select MTId,materialType from materialType where mtrlTypeId=") + used), L(u.mtid) + u'|' + L(u.path));
        for (const char *t : {"materialInfo", "mtrlCostPlanDet", "mtrlCostPlanChgDet"})
            EXPECT_EQ(one(copies.arg(L(t))), L(u.mtid) + u'|' + L(u.path)) << t;
    }
    // the other type that had those names is left as it was
    EXPECT_EQ(one(QStringLiteral("select MTId,materialType from materialType where mtrlTypeId=") + unused), L("002001000|辅材/胶\"<水>"));
    // its stored level-3 code stays: the level's name cannot be emptied
    EXPECT_EQ(updateType(used, {{"MT1", L("辅材")}, {"MT2", L("胶\"<水>")}, {"MT3", L("")}}, false), L(" “三级类别”名称不能为空，请填写完整！"));
    EXPECT_EQ(one(QStringLiteral("select MTId,materialType from materialInfo where mtrlTypeId=") + used), L("002001001|辅材/胶\"<水>/红"));
    // a type without materials takes the codes sent; the other type is left as it was
    EXPECT_EQ(updateType(unused, {{"MT1", L("灯具")}, {"MT1No", L("5")}, {"MT2", L("吊灯")}, {"MT2No", L("")}}, false), QString());
    EXPECT_EQ(one(QStringLiteral("select MTId,MT1No from materialType where mtrlTypeId=") + unused), L("005001000|005"));
    EXPECT_EQ(updateType(L("x"), {{"MT1", L("辅材")}}, false), QString());
    EXPECT_EQ(one(L("select count(*) from materialType")), L("2"));
}

TEST_P(MaterialBaseTest, FootText)
{
    _st_dhAddInfoParam inp, upd;
    ASSERT_EQ(type.SetBillInpFoot(&inp), 1);
    ASSERT_EQ(type.SetBillUpdFoot(&upd), 1);
    EXPECT_EQ(inp.bWrap, 1);
    EXPECT_EQ(inp.strText, upd.strText);
    const QString sp3(3, QChar(0x3000)), sp7 = QString(7, QChar(0x3000)) + L("  ");
    EXPECT_EQ(inp.strText, sp3 + L("说明：1、各级类别编号支持字母与数字的混合手工编号，如果没有填写编号系统将自动生成类别编号。\t\t<br>") + sp7
                               + L("2、可根据实际使用情况选择合适类别级数，用不到的“类别名称”及“类别编号”可通过配置信息进行隐藏处理。\t\t<br>") + sp7
                               + L("3、如果需要针对零星辅材进行单独的控制时，则一级类别名称必须指定为<b>“零星辅材”</b>，以便后续业务准确的进行管理与控制。"));
    QStringList in, out;
    EXPECT_EQ(type.CommonProc(L("canDelDQRec"), in, out), 0);
    type.SetRowID(QString());
    EXPECT_EQ(type.CommonProc(KpHookCmd::OnFKUpd, in, out), 0);
    EXPECT_TRUE(out.isEmpty());
}

// ---- material numbers ----

TEST_P(MaterialBaseTest, MaterialNumbersFollowTheTypeCode)
{
    struct Case
    {
        QStringList stored;
        QStringList given;     // numbers given out before in the same save
        int result;
        const char *id;
    };
    const QList<Case> cases = {
        {{}, {}, 1, "0010010000001"},
        {{L("0010010000005"), L("001001000A9B7"), L("0010020000099"), L("00100100012345")}, {}, 1, "0010010000006"},
        // given out in the save, not in order
        {{L("0010010000005")}, {L("0010010000007"), L("0010010000006")}, 1, "0010010000008"},
        {{L("0010010009998")}, {}, 1, "0010010009999"},
        {{L("0010010009999")}, {}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        run(L("delete from materialInfo;delete from _tq_billIdSeq"));
        for (const QString &s : c.stored)
            run(QStringLiteral("insert into materialInfo (materialInfoId,materialName) values ('%1','料')").arg(s));
        QStringList given = c.given;
        QString id;
        ASSERT_TRUE(agent->BeginTrans());
        EXPECT_EQ(number(L("001001000"), id, given.isEmpty() ? nullptr : &given), c.result);
        finish(0);
        EXPECT_EQ(id, L(c.id));
        EXPECT_EQ(mtrl.m_strMsg, c.result ? QString() : L("当前编号后四位存在最大值“9999”，无法继续生成编号！"));
    }
    // without a type no number; on a page the refusal is a box
    QString id;
    EXPECT_EQ(number(QString(), id), 1);
    EXPECT_TRUE(id.isEmpty());
    Values v{{QStringLiteral("MTId"), L("001001000")}};
    bindTo(mtrl, &v, true);
    MessageBoxScript boxes;
    boxes.answerRest(IDOK);
    int result = -1;
    ASSERT_TRUE(agent->BeginTrans());
    EXPECT_EQ(mtrl.GetFormalIDForJet(id, QString(), nullptr, &result), 1);
    finish(0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(boxes.texts(), QStringList{L("当前编号后四位存在最大值“9999”，无法继续生成编号！")});
}

// A type and two materials saved as an import saves them: the type coded, the materials numbered
// in turn with the type's path; a rolled-back number is given again.
TEST_P(MaterialBaseTest, TypeAndMaterialsSavedByTheEngine)
{
    ASSERT_EQ(KP_LoadDOFields(399), 1);
    ASSERT_EQ(KP_LoadDOFields(402), 1);
    auto save = [&](quint32 doid, const Values &v, QString *err) {
        _stDOSaveParam rec;
        if (!PrepareDOSaveParam(nullptr, doid, rec, doid, v.keys())) {
            *err = rec.strErr;
            return QString();
        }
        QString key;
        const int ok = InsertDORecord(rec, key, v, 1, 1);
        *err = rec.strErr;
        return ok ? key : QString();
    };
    QString err;
    ASSERT_FALSE(save(399, {{"MT1", L("板材")}, {"MT2", L("木板")}}, &err).isEmpty()) << qPrintable(err);
    const QString tid = typeId("001001000");
    ASSERT_NE(tid, L("<none>"));
    auto material = [&](const char *name, const char *extra = nullptr, const char *value = nullptr) {
        Values v{{"materialName", L(name)}, {"mtrlTypeId", tid}, {"MTId", L("001001000")}, {"materialType", L("板材/木板")}};
        if (extra)
            v.insert(L(extra), L(value));
        return save(402, v, &err);
    };
    EXPECT_EQ(material("细木工板"), L("0010010000001")) << qPrintable(err);
    EXPECT_EQ(material("多层板"), L("0010010000002")) << qPrintable(err);
    // letters in the coefficient: refused with the engine's message, nothing stored
    EXPECT_EQ(material("钢管", "qRate", "abc"), QString());
    EXPECT_FALSE(err.isEmpty());
    // a rent material without its coefficient
    EXPECT_EQ(material("脚手架", "riMtrl", "是"), QString());
    EXPECT_EQ(err, L("当新增的材料为租赁材料时，请填写该材料的数量系数和计价单位！"));
    EXPECT_EQ(material("O'Neil<b>"), L("0010010000003")) << qPrintable(err);
    // the last number of the type: further materials are refused with the hooker's text
    run(QStringLiteral("insert into materialInfo (materialInfoId,materialName,mtrlTypeId) values ('0010010009999','满',%1)").arg(tid));
    EXPECT_EQ(material("胶合板"), QString());
    EXPECT_EQ(err, L("当前编号后四位存在最大值“9999”，无法继续生成编号！"));
    run(L("delete from materialInfo where materialInfoId='0010010009999'"));
    EXPECT_EQ(rows(L("select materialInfoId,materialName,materialType from materialInfo order by materialInfoId")),
              (QStringList{L("0010010000001|细木工板|板材/木板"), L("0010010000002|多层板|板材/木板"), L("0010010000003|O'Neil<b>|板材/木板")}));
}

TEST_P(MaterialBaseTest, TwoSavesAtOnceGetTwoNumbers)
{
    if (GetParam() != DbEngine::Postgres)
        GTEST_SKIP() << "one writer at a time on a database file";
    QAtomicInt firstDone = 0, release = 0;
    QStringList got(2);
    auto save = [&](int i) {
        CDHMtrlInfo h;
        Values v{{QStringLiteral("MTId"), L("001001000")}};
        h.m_bUseValMap = 1;
        h.m_pValMap = &v;
        agent->BeginTrans();
        QString id;
        int result = 0;
        h.GetFormalIDForJet(id, QString(), nullptr, &result);
        const bool ok = result && agent->Execute(QStringLiteral("insert into materialInfo (materialInfoId,materialName) values ('%1','料%2')").arg(id).arg(i), 1);
        if (i == 0) {
            firstDone = 1;
            for (int n = 0; n < 300 && !release.loadRelaxed(); ++n)
                QThread::msleep(10);
        }
        ok ? agent->CommitTrans() : agent->RollbackTrans();
        got[i] = id;
        agent->CloseConn();
    };
    std::unique_ptr<QThread> a(QThread::create([&] { save(0); }));
    std::unique_ptr<QThread> b(QThread::create([&] { save(1); }));
    a->start();
    for (int n = 0; n < 1000 && !firstDone.loadRelaxed(); ++n)
        QThread::msleep(10);
    ASSERT_EQ(firstDone.loadRelaxed(), 1);
    b->start();
    // the second save waits for the first one's lock
    EXPECT_TRUE(pumpUntil([&] {
        return one(QStringLiteral("select count(*) from pg_stat_activity where wait_event_type='Lock' and datname=current_database()")).toInt() > 0;
    }, 30000)) << "the second save never waited for the first one";
    release = 1;
    ASSERT_TRUE(a->wait(30000) && b->wait(30000));
    EXPECT_EQ(got, (QStringList{L("0010010000001"), L("0010010000002")}));
    EXPECT_EQ(rows(L("select materialInfoId from materialInfo order by materialInfoId")), got);
}

// ---- rent data and names ----

TEST_P(MaterialBaseTest, RentMaterialsNeedCoefficientAndUnit)
{
    struct Case
    {
        const char *ri, *rate, *unit;
        int ok;
    };
    const Case cases[] = {
        {"是", "", "天", 0}, {"是", "1.5", "", 0}, {"是", " ", "天", 0}, {"是", "1.5", "天", 1}, {"否", "", "", 1}, {"", "", "", 1},
    };
    for (bool onPage : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.ri) + "|" + c.rate + "|" + c.unit + (onPage ? " page" : ""));
            Values v{{QStringLiteral("riMtrl"), L(c.ri)}, {QStringLiteral("qRate"), L(c.rate)}, {QStringLiteral("rentPriceUnit"), L(c.unit)}};
            bindTo(mtrl, &v, onPage);
            MessageBoxScript boxes;
            boxes.answerRest(IDOK);
            int ok = -1;
            EXPECT_EQ(mtrl.TrgInsteadIns(&ok), 0);
            EXPECT_EQ(ok, c.ok);
            const QString text = c.ok ? QString() : L("当新增的材料为租赁材料时，请填写该材料的数量系数和计价单位！");
            EXPECT_EQ(onPage ? boxes.texts().join(u'|') : mtrl.m_strMsg, text);
        }
}

TEST_P(MaterialBaseTest, RenamingAMaterialTheRentLedgerHolds)
{
    run(L("insert into materialInfo (materialInfoId,materialName,spec) values ('M1','钢管','DN20');"
          "insert into materialInfo (materialInfoId,materialName) values ('M2','扣件');"
          "insert into v_RISettle (tblName,billId,mtrlId,mtrlName) values ('mtrlRentIn','ZR1','M1','钢管')"));
    struct Case
    {
        const char *id, *name;
        int result;
        const char *text;
    };
    const Case cases[] = {
        {"M1", "钢管", 1, ""},
        {"M1", "钢管'", 0, "本材料已经在租赁中使用，不能对其名称进行修改！"},
        {"M2", "扣件2", 1, ""},
    };
    for (bool onPage : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.id) + c.name);
            Values v{{QStringLiteral("materialInfoId"), L(c.id)}, {QStringLiteral("materialName"), L(c.name)}};
            bindTo(mtrl, &v, onPage);
            mtrl.SetRowID(L(c.id));
            MessageBoxScript boxes;
            boxes.answerRest(IDOK);
            EXPECT_EQ(mtrl.VerifyUpd(), c.result);
            EXPECT_EQ(onPage ? boxes.texts().join(u'|') : mtrl.m_strMsg, L(c.text));
        }
}

TEST_P(MaterialBaseTest, MaterialsCarryTheirTypesPath)
{
    storeType(5, "001002000", "主材", "001", "管材", "002");
    run(L("insert into materialInfo (materialInfoId,materialName,mtrlTypeId,materialType) values ('M1','钢管',5,'旧');"
          "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,materialType) values ('M2','线管',5,'');"
          "insert into materialInfo (materialInfoId,materialName,mtrlTypeId,materialType) values ('M3','板',6,'别的')"));
    struct Case
    {
        const char *typeId;
        int result;
        const char *path;   // of the type's materials afterwards
    };
    const Case cases[] = {{"5", 1, "主材/管材"}, {"", 0, "主材/管材"}, {"5 or 1=1", 0, "主材/管材"}, {"9", 1, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typeId);
        Values v{{QStringLiteral("mtrlTypeId"), L(c.typeId)}, {QStringLiteral("materialType"), QString()}};
        bind(mtrl, &v);
        ASSERT_TRUE(agent->BeginTrans());
        EXPECT_EQ(mtrl.TrgForUpd(), c.result);
        finish(1);
        if (c.result) {
            EXPECT_EQ(v.value(QStringLiteral("materialType")), L(c.path));
        }
    }
    EXPECT_EQ(rows(L("select materialInfoId,materialType from materialInfo order by materialInfoId")),
              (QStringList{L("M1|主材/管材"), L("M2|主材/管材"), L("M3|别的")}));
}

TEST_P(MaterialBaseTest, RentViewsNameTheMissingMaterial)
{
    CDHRentMtrlInfo rent;
    CDHDmRentMtrlInfo damage;
    const QString hint = L("请先在“基本信息”中填写需要用到的【材料信息】（或将非租赁材料改为租赁材料）！");
    QStringList in, out;
    EXPECT_EQ(rent.CommonProc(KpHookCmd::msgForInvalidFK, in, out), 1);
    EXPECT_EQ(out, (QStringList{L("租赁材料信息"), hint}));
    out.clear();
    EXPECT_EQ(damage.CommonProc(KpHookCmd::msgForInvalidFK, in, out), 1);
    EXPECT_EQ(out, (QStringList{L("租赁损耗材料信息"), hint}));
    out.clear();
    EXPECT_EQ(rent.CommonProc(KpHookCmd::OnFKUpd, in, out), 0);
    EXPECT_EQ(damage.CommonProc(KpHookCmd::canDelDQRec, in, out), 0);
    EXPECT_TRUE(out.isEmpty());
    // the catalogue's hookers are these
    EXPECT_NE(dynamic_cast<CDHMaterialType *>(g_arrViewAttr[399].hooker), nullptr);
    EXPECT_NE(dynamic_cast<CDHMtrlInfo *>(g_arrViewAttr[402].hooker), nullptr);
    EXPECT_NE(dynamic_cast<CDHRentMtrlInfo *>(g_arrViewAttr[403].hooker), nullptr);
    EXPECT_NE(dynamic_cast<CDHDmRentMtrlInfo *>(g_arrViewAttr[404].hooker), nullptr);
}

}  // namespace materialbase_test
