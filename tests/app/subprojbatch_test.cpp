// Subcontracts and their changes saved from their pages by the bill save, whose row hookers answer the
// rows' look-ups from the project's sub-projects read once and write the rows' links, ids, site texts
// and statuses once for all rows: the stored rows, the pages' controls and the boxes must be those of
// the same bills with every row's statements run row after row.
#include "app/material/DHSublet.h"
#include "app/project/DHProjCont.h"
#include "core/base/KpCatalog.h"
#include "core/views/BillSave.h"
#include "core/views/MainDetailUtil.h"
#include "platform/html/DomDocument.h"
#include "tests/app/PostFixture.h"

#include <QRegularExpression>

#include <tuple>

using kp::test::MessageBoxScript;

namespace subprojbatch_test {

constexpr quint32 kCont = 162, kContRows = 163, kContMtrl = 165, kChg = 168, kChgRows = 169, kChgMtrl = 171;
constexpr quint32 kProjCont = 93, kProjContRows = 94;

// The row hookers with their rows' statements run row after row.
class RowByRowContRows : public CDHSubletContSubProjDet
{
public:
    void BeginRowBatch() override {}
};
class RowByRowChgRows : public CDHSubletContChgDet
{
public:
    void BeginRowBatch() override {}
};
class RowByRowProjContRows : public CDHProjContDet
{
public:
    void BeginRowBatch() override {}
};

// A page row: name, typed id, type, part, status.
struct Row
{
    const char *name, *id, *type, *part, *status;
};

class SubProjBatchTest : public CataloguePostTest
{
protected:
    void SetUp() override
    {
        CataloguePostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (quint32 d : {kCont, kContRows, kContMtrl, kChg, kChgRows, kChgMtrl, kProjCont, kProjContRows}) {
            CKpRs rs;
            ASSERT_TRUE(EnsureDOLoaded(int(d), rs)) << d;
            saved[d] = {KP_GetViewAttr(d)->hooker, KP_GetViewAttr(d)->granted};
            KP_GetViewAttr(d)->granted = 0xffffffffu;
        }
        g_strCurrUserName = QStringLiteral("张三");
        run(QStringLiteral("insert into project (projectId,projectName) values ('P1','东区工程');"
                           "insert into subcontractor (subcontractorId,subcontractor,subletType,operator) values ('FB1','力行劳务','劳务分包','张三');"
                           "insert into projPartDet (projDetId,projectId,PP1,PP2) values (501,'P1','一号楼','基础');"
                           "insert into projPartDet (projDetId,projectId,PP1) values (502,'P1','二号楼');"
                           "insert into projPartDet (projDetId,projectId,PP1,PP2,PP3) values (503,'P1','三号楼','一层','A区');"
                           "insert into projPartDet (projDetId,projectId,PP1) values (504,'P1','')"));
    }
    void TearDown() override
    {
        for (auto s = saved.cbegin(); s != saved.cend(); ++s) {
            KP_GetViewAttr(s.key())->hooker = s->first;
            KP_GetViewAttr(s.key())->granted = s->second;
        }
        g_strCurrUserName.clear();
        CataloguePostTest::TearDown();
    }

    // The history the bills meet: a client contract's names (one without an id), an earlier
    // subcontract's rows with a name of two ids, a row of no id and a part's outdated site text.
    void history()
    {
        run(QStringLiteral("delete from subletCont;delete from subletContSubProjDet;delete from subletContChg;delete from slCtSubProjChgDet;"
                           "delete from projContDet;delete from _tq_billIdSeq;delete from _tq_opLog;"
                           "insert into projContDet (projContId,projectId,subProjectId,subProjectName,subProjType) values ('PC1','P1','PTZKP-9','基础','分部分项');"
                           "insert into projContDet (projContId,projectId,subProjectId,subProjectName,subProjType) values ('PC1','P1','PTZKP-10','屋面','分部分项');"
                           "insert into projContDet (projContId,projectId,subProjectName,subProjType) values ('PC1','P1','脚手架','措施项目');"
                           "insert into projContDet (projContId,projectId,subProjectId,subProjectName,subProjType) values ('PC1','P1','PTZKP-11 ','梁板','分部分项');"
                           "insert into subletContSubProjDet (subletContId,projectId,subProjectId,subProjectName,subProjType,spStatus) "
                           "values ('SC0','P1','FBZKP-A900','屋面','分部分项','未开工');"
                           "insert into subletContSubProjDet (subletContId,projectId,subProjectId,subProjectName,subProjType,projDetId,consSite,spStatus) "
                           "values ('SC0','P1','FBZKP-A901','门窗','分部分项',502,'旧二号楼','未开工');"
                           "insert into subletContSubProjDet (subletContId,projectId,subProjectName,subProjType,spStatus) "
                           "values ('SC0','P1','模板','措施项目','未开工');"
                           "insert into subletContSubProjDet (subletContId,projectId,subProjectId,subProjectName,subProjType,projDetId,consSite,spStatus) "
                           "values ('SC0','P1','FBZKP-A902','油漆','分部分项',503,'三号楼/一层/A区','未开工')"));
    }

    static QString rowsHtml(const char *keyCol, const QList<Row> &rows, quint32 rowsDO)
    {
        QString html;
        for (int r = 0; r < rows.size(); ++r) {
            const Row &w = rows.at(r);
            html += QStringLiteral("<tr><td><input name='%1_%2' value=''><input name='projectId_%2' value=''>%9"
                                   "<input name='subProjectId_%2' value='%3'><input name='subProjectName_%2' value='%4'>"
                                   "<input name='subProjType_%2' value='%5'><input name='projDetId_%2' value='%6'><input name='PPId_%2' value=''>"
                                   "<input name='consSite_%2' value=''><input name='projUnit_%2' value='m2'><input name='price_%2' value='10'>"
                                   "<input name='quantity_%2' value='2'><input name='%7_%2' value='20'><input name='spStatus_%2' value='%8'></td></tr>")
                        .arg(QLatin1String(keyCol))
                        .arg(r)
                        .arg(QString::fromUtf8(w.id), QString::fromUtf8(w.name), QString::fromUtf8(w.type), QString::fromUtf8(w.part),
                             rowsDO == kChgRows ? QStringLiteral("chgAmt") : QStringLiteral("contAmt"), QString::fromUtf8(w.status),
                             rowsDO == kChgRows       ? QStringLiteral("<input name='subletContId_%1' value=''>").arg(r)
                             : rowsDO == kProjContRows ? QStringLiteral("<input name='projContId_%1' value=''>").arg(r)
                                                       : QString());
        }
        return html + QStringLiteral("</table><input type=hidden name=maxRowIdx_%1 value='%2'>").arg(rowsDO).arg(rows.size());
    }
    static QString contPage(const QList<Row> &rows)
    {
        return QStringLiteral("<html><body><form name=frmMain><input name=subletContId value=''><input name=contDate value='2026-12-01'>"
                              "<input name=projectId value='P1'><input name=subcontractorId value='FB1'><input name=subletType value='劳务分包'>"
                              "<input name=contType value='其他'><input name=payCtn value=''><input name=payCtnRat value='80'>"
                              "<input name=contTtlAmt value='0'><input name=prePayOut value=''><input name=isSettled value='否'>"
                              "<input name=isAudited value=''><input name=operator value='张三'><table>")
            + rowsHtml("slCtSubProjDetId", rows, kContRows) + QStringLiteral("<input type=hidden name=maxRowIdx_165 value='0'></form></body></html>");
    }
    static QString chgPage(const QString &cont, const QList<Row> &rows)
    {
        return QStringLiteral("<html><body><form name=frmMain><input name=subletContChgId value=''><input name=chgDate value='2026-12-05'>"
                              "<input name=subletContId value='%1'><input name=projectId value='P1'><input name=subletType value='劳务分包'>"
                              "<input name=contType value='其他'><input name=chgTtlAmt value='0'><input name=isAudited value=''>"
                              "<input name=operator value='张三'><table>")
                   .arg(cont)
            + rowsHtml("slCtSubProjChgDetId", rows, kChgRows) + QStringLiteral("<input type=hidden name=maxRowIdx_171 value='0'></form></body></html>");
    }

    // The bill saved from its page: the save's answer, the bill's key and the rows' controls after it.
    QStringList save(quint32 mainDO, const QString &page, int rowCount, QString *key = nullptr)
    {
        kp::html::DomDocument doc;
        doc.writePage(page);
        CMainDetailUtil util;
        KpBillSaveHost host;
        host.mainDO = mainDO;
        host.doc = &doc;
        host.util = &util;
        QStringList out{QStringLiteral("saved %1").arg(KP_SaveNewBill(host, 0))};
        const QString head = mainDO == kCont ? QStringLiteral("subletContId") : QStringLiteral("subletContChgId");
        const QString billKey = doc.attribute(doc.element(head), QStringLiteral("value"));
        if (key)
            *key = billKey;
        for (int r = 0; r < rowCount; ++r) {
            QStringList ctrls;
            for (const char *c : {"projectId", "subProjectId", "consSite"})
                ctrls << doc.attribute(doc.element(QStringLiteral("%1_%2").arg(QLatin1String(c)).arg(r)), QStringLiteral("value"));
            out << ctrls.join(u'|');
        }
        return out;
    }

    // What a save answered and showed, then the stored rows; a row's key (and an id made of it) as its
    // place among the table's rows.
    QStringList dump(const QStringList &shown)
    {
        // texts that are null show as "~"
        const QString cols = QStringLiteral("coalesce(projectId,'~'),coalesce(subProjectId,'~'),subProjectName,subProjType,projDetId,"
                                            "coalesce(consSite,'~'),coalesce(spStatus,'~')");
        const QStringList cont = rows(QStringLiteral("select slCtSubProjDetId,subletContId,%1 from subletContSubProjDet order by slCtSubProjDetId").arg(cols));
        const QStringList chg = rows(QStringLiteral("select slCtSubProjChgDetId,subletContChgId,subletContId,%1 from slCtSubProjChgDet "
                                                    "order by slCtSubProjChgDetId")
                                         .arg(cols));
        QHash<QString, QString> places;
        for (const auto &[table, list, prefix] : {std::tuple{"cont", &cont, "FBZKP-"}, std::tuple{"chg", &chg, "FBBGZKP-"}})
            for (int i = 0; i < list->size(); ++i)
                places[QLatin1String(prefix) + list->at(i).section(u'|', 0, 0)] = QStringLiteral("%1#%2").arg(QLatin1String(table)).arg(i);
        QStringList out;
        for (const QString &line : shown)
            out << placed(line, places);
        for (const QStringList *list : {&cont, &chg})
            for (const QString &row : *list)
                out << placed(row.section(u'|', 1), places);
        out << QStringLiteral("--");
        return out;
    }
    static QString placed(QString text, const QHash<QString, QString> &places)
    {
        static const QRegularExpression ids(QStringLiteral("FB(BG)?ZKP-[0-9]+"));
        QString out;
        qsizetype at = 0;
        for (auto m = ids.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            // an id of a row that was rolled back
            out += text.mid(at, match.capturedStart() - at) + places.value(match.captured(), QStringLiteral("<gone>"));
            at = match.capturedEnd();
        }
        return out + text.mid(at);
    }

    // The bills saved over the history with the hookers given; what was stored and shown.
    QStringList bills(CKpDOHooker *contRows, CKpDOHooker *chgRows)
    {
        CDHSubletCont contHead;
        CDHSubletContChg chgHead;
        KP_GetViewAttr(kCont)->hooker = &contHead;
        KP_GetViewAttr(kContRows)->hooker = contRows;
        KP_GetViewAttr(kChg)->hooker = &chgHead;
        KP_GetViewAttr(kChgRows)->hooker = chgRows;
        history();
        MessageBoxScript boxes;
        boxes.answerRest(IDNO);
        const QList<Row> first = {
            {"主体", "", "分部分项", "501", "施工中"},   // a new name
            {"主体", "", "分部分项", "502", "未开工"},   // a part whose rows hold an outdated text
            {"基础", "", "分部分项", "501", "施工中"},   // the client contract's name
            {"装饰", "ZS-1", "分部分项", "503", "未开工"},  // a typed id of a new name
            {"Abc", "", "分部分项", "503", "施工中"},
            {"ABC", "", "分部分项", "", "已完工"},       // the same name in other letters' case, no part
            {"基础", "ptzkp-9", "分部分项", "503", "未开工"},  // the name's id typed in small letters
            {"基础", "", "分部分项", "501", "已完工"},   // a name of two ids now
            {"主体", "", "分部分项", "501", "已完工"},   // the last row of a name and site decides
            {"屋面", "", "分部分项", "503", "施工中"},   // a name of two ids
            {"脚手架", "", "措施项目", "", "施工中"},    // a name of no id
            {"模板", "", "措施项目", "504", "施工中"},   // a name of no id in the subcontracts, a part of no text
            {"油漆", "", "分部分项", "503", "已完工"},   // an earlier subcontract's name
            {"主体", "", "分部分项", "", "未开工"},
            {"门窗", "", "分部分项", "502", "施工中"},
            {"梁板", "", "分部分项", "501", "施工中"},     // a name whose id is stored with a blank after it
            {"门窗二", " MC-1 ", "分部分项", "502", "施工中"},  // an id typed with blanks around it
            {"栏杆", "", "分部分项", "503", "DONE"},      // a status of Latin letters
            {"栏杆二", "", "分部分项", "501", ""},        // a row of no status, then its name and site with one
            {"栏杆二", "", "分部分项", "501", "未开工"},
        };
        QString cont;
        QStringList out = dump(save(kCont, contPage(first), int(first.size()), &cont));
        const QList<Row> change = {
            {"主体", "", "分部分项", "501", "未开工"},   // the contract's rows of this name and site take the status
            {"窗台", "", "分部分项", "502", "施工中"},   // a change's new name
            {"窗台", "", "分部分项", "503", "已完工"},
            {"装饰", "", "分部分项", "503", "已完工"},
            {"abc", "", "分部分项", "", "未开工"},
            {"油漆", "", "分部分项", "503", "施工中"},
            {"栏杆", "", "分部分项", "503", "done"},      // the contract's row takes it in other letters' case
            {"栏杆二", "", "分部分项", "501", "未开工"},   // the contract's rows of this name and site carry it already
        };
        out << dump(save(kChg, chgPage(cont, change), int(change.size())));
        const QList<Row> second = {
            {"门窗", "", "分部分项", "501", "施工中"},
            {"装饰", "zs-1", "分部分项", "503", "未开工"},
            {"新项", "", "分部分项", "503", "施工中"},
            {"新项", "", "分部分项", "503", "已完工"},
            {"主体", "", "分部分项", "502", "施工中"},
            {"新项", "", "分部分项", "599", "未开工"},   // a part of no record
        };
        out << dump(save(kCont, contPage(second), int(second.size())));
        // refused rows: another type of a name, an id another name uses, an id only later business added
        run(QStringLiteral("insert into subletClaimDet (subletClaimId,projectId,subProjectId,subProjectName,subProjType) "
                           "values ('S1','P1','FBSPZKP-1','返工','分部分项')"));
        for (const QList<Row> &refused : {QList<Row>{{"新项二", "", "分部分项", "501", "施工中"}, {"基础", "", "措施项目", "501", "施工中"}},
                                          QList<Row>{{"新项二", "", "分部分项", "501", "施工中"}, {"新项三", "ZS-1", "分部分项", "", "施工中"}},
                                          QList<Row>{{"新项二", "", "分部分项", "501", "施工中"}, {"新项三", "FBSPZKP-1", "分部分项", "", "施工中"}},
                                          QList<Row>{{"新项二", "", "分部分项", "501", "施工中"}, {"返工", "", "分部分项", "", "施工中"}},
                                          QList<Row>{{"新项二", "", "分部分项", "501", "施工中"}, {"窗台", "", "分部分项", "", "施工中"}}})
            out << dump(save(kCont, contPage(refused), int(refused.size())));
        out << boxes.texts();
        return out;
    }

    // A client contract row: name, part, price, quantity.
    struct ContRow
    {
        const char *name, *part, *price, *quantity;
    };
    static QString projContPage(const QList<ContRow> &rows)
    {
        QString page = QStringLiteral("<html><body><form name=frmMain><input name=projContId value=''><input name=contDate value='2026-12-01'>"
                                      "<input name=projectId value='P1'><input name=custId value=''><input name=contTtlAmt value='0'>"
                                      "<input name=projAdvAmt value=''><input name=isSettled value=''><input name=memo value=''>"
                                      "<input name=isAudited value=''><input name=operator value='张三'><table>");
        for (int r = 0; r < rows.size(); ++r)
            page += QStringLiteral("<tr><td><input name='projContDetId_%1' value=''><input name='projContId_%1' value=''><input name='projectId_%1' value=''>"
                                   "<input name='subProjectId_%1' value=''><input name='subProjectName_%1' value='%2'>"
                                   "<input name='subProjType_%1' value='分部分项'><input name='projDetId_%1' value='%3'><input name='PPId_%1' value=''>"
                                   "<input name='consSite_%1' value=''><input name='projUnit_%1' value='m2'><input name='price_%1' value='%4'>"
                                   "<input name='quantity_%1' value='%5'><input name='contAmt_%1' value=''><input name='spStatus_%1' value='施工中'></td></tr>")
                        .arg(r)
                        .arg(QString::fromUtf8(rows.at(r).name), QString::fromUtf8(rows.at(r).part), QString::fromUtf8(rows.at(r).price),
                             QString::fromUtf8(rows.at(r).quantity));
        return page + QStringLiteral("</table><input type=hidden name=maxRowIdx_94 value='%1'></form></body></html>").arg(rows.size());
    }

    // Client contracts saved with the rows of a table formed as one set or row after row: each save's
    // answer, then the stored rows (an id made of a row's key as the row's place), then the boxes.
    QStringList contracts(bool perBill)
    {
        CDHProjCont head;
        CDHProjContDet rowsHooker;
        KP_GetViewAttr(kProjCont)->hooker = &head;
        KP_GetViewAttr(kProjContRows)->hooker = &rowsHooker;
        run(QStringLiteral("delete from projCont;delete from projContDet;delete from projContChg;delete from projContChgDet;delete from projCostPlan;"
                           "delete from _tq_billIdSeq;delete from _tq_opLog;delete from projPartDet where projDetId=599;"
                           "insert into projCostPlan (projCPId,projectId,projectName,PBCost) values ('GCCBJH-P1','P1','东区工程',1000)"));
        MessageBoxScript boxes;
        boxes.answerRest(IDNO);
        const QList<QList<ContRow>> bills = {
            // repeated parts and names, a row of no part (no linked record asked), empty cells
            {{"基础", "501", "10", "2"}, {"主体", "501", "12.50", ""}, {"基础", "", "", "3"}, {"装饰", "503", "8", "1"},
             {"主体", "502", "0", "0"}, {"基础", "501", "10", "2"}},
            // a part of no record after rows whose parts were found: refused by its row
            {{"基础", "501", "10", "2"}, {"主体", "503", "1", "1"}, {"门窗", "599", "1", "1"}, {"油漆", "501", "1", "1"}},
            // a value of no number after a row of a part of no record: the format refusal comes first
            {{"基础", "501", "x1", "2"}, {"门窗", "599", "1", "1"}},
            // a row of no record first
            {{"门窗", "599", "1", "1"}, {"基础", "501", "1", "1"}},
        };
        QStringList out;
        CMainDetailUtil util;
        util.m_bRowsPerBill = perBill;
        auto save = [&](const QList<ContRow> &rows) {
            run(QStringLiteral("delete from projCont"));  // the project's one contract
            kp::html::DomDocument doc;
            doc.writePage(projContPage(rows));
            KpBillSaveHost host;
            host.mainDO = kProjCont;
            host.doc = &doc;
            host.util = &util;
            out << QStringLiteral("saved %1").arg(KP_SaveNewBill(host, 0));
        };
        for (const QList<ContRow> &bill : bills)
            save(bill);
        // the part now exists: a later save finds it
        run(QStringLiteral("insert into projPartDet (projDetId,projectId,PP1) values (599,'P1','五号楼')"));
        save(bills.at(1));
        const QStringList stored = rows(QStringLiteral("select projContDetId,projContId,coalesce(projectId,'~'),coalesce(subProjectId,'~'),subProjectName,"
                                                       "coalesce(projDetId,0),coalesce(consSite,'~'),coalesce(price,-1),coalesce(quantity,-1),spStatus "
                                                       "from projContDet order by projContDetId"));
        QHash<QString, QString> places;
        for (int i = 0; i < stored.size(); ++i)
            places[QStringLiteral("PTZKP-") + stored.at(i).section(u'|', 0, 0)] = QStringLiteral("row#%1").arg(i);
        static const QRegularExpression ids(QStringLiteral("PTZKP-[0-9]+"));
        for (const QString &row : stored) {
            QString text = row.section(u'|', 1);
            const auto m = ids.match(text);
            if (m.hasMatch())
                text.replace(m.capturedStart(), m.capturedLength(), places.value(m.captured(), QStringLiteral("<gone>")));
            out << text;
        }
        out << boxes.texts();
        return out;
    }

    // Client contracts of typed rows saved over the history with the row hooker given: each save's
    // answer and the rows' controls, the stored rows (an id made of a row's key as its place), the boxes.
    QStringList projContracts(CKpDOHooker *rowsHooker)
    {
        CDHProjCont head;
        KP_GetViewAttr(kProjCont)->hooker = &head;
        KP_GetViewAttr(kProjContRows)->hooker = rowsHooker;
        history();
        run(QStringLiteral("delete from projCont;delete from projContChg;delete from projContChgDet;delete from projCostPlan;delete from subletClaimDet;"
                           "delete from projPartDet where projDetId=599;"
                           "insert into projCostPlan (projCPId,projectId,projectName,PBCost) values ('GCCBJH-P1','P1','东区工程',1000);"
                           // the history's ids apart from those made of the rows' keys
                           "update projContDet set subProjectId=replace(subProjectId,'PTZKP-','GC-');"
                           // a part another contract's row names, with an outdated text
                           "insert into projContDet (projContId,projectId,subProjectId,subProjectName,subProjType,projDetId,consSite) "
                           "values ('PC1','P1','GC-12','旧行','分部分项',502,'旧二号楼');"
                           "insert into subletClaimDet (subletClaimId,projectId,subProjectId,subProjectName,subProjType) "
                           "values ('S1','P1','FBSPZKP-1','返工','分部分项')"));
        MessageBoxScript boxes;
        boxes.answerRest(IDNO);
        const auto page = [](const QList<Row> &rows) {
            return QStringLiteral("<html><body><form name=frmMain><input name=projContId value=''><input name=contDate value='2026-12-01'>"
                                  "<input name=projectId value='P1'><input name=custId value=''><input name=contTtlAmt value='0'>"
                                  "<input name=projAdvAmt value=''><input name=isSettled value=''><input name=memo value=''>"
                                  "<input name=isAudited value=''><input name=operator value='张三'><table>")
                + rowsHtml("projContDetId", rows, kProjContRows) + QStringLiteral("</form></body></html>");
        };
        const QList<QList<Row>> bills = {
            {{"基础", "", "分部分项", "501", "施工中"},     // a name of an earlier contract, known
             {"新名", "", "分部分项", "501", "施工中"},     // a new name, then known from the row before
             {"新名", "", "分部分项", "503", "未开工"},
             {"屋面", "", "分部分项", "502", "施工中"},     // a part another contract's row names with an outdated text
             {"新名二", "XM-2", "分部分项", "504", "施工中"},  // a typed id of a new name, a part of no text
             {"新名二", "", "分部分项", "503", "已完工"},
             {"基础", "GC-9", "分部分项", "", "施工中"}},  // the name's id typed, no part
            // refused: another type of a known name, an id another name uses, a name only later business added
            {{"新名四", "", "分部分项", "501", "施工中"}, {"基础", "", "措施项目", "501", "施工中"}},
            {{"新名四", "", "分部分项", "501", "施工中"}, {"新名五", "GC-10", "分部分项", "503", "施工中"}},
            {{"新名四", "", "分部分项", "501", "施工中"}, {"返工", "", "分部分项", "", "施工中"}},
        };
        QStringList out;
        for (const QList<Row> &bill : bills) {
            run(QStringLiteral("delete from projCont"));  // the project's one contract
            kp::html::DomDocument doc;
            doc.writePage(page(bill));
            CMainDetailUtil util;
            KpBillSaveHost host;
            host.mainDO = kProjCont;
            host.doc = &doc;
            host.util = &util;
            out << QStringLiteral("saved %1").arg(KP_SaveNewBill(host, 0));
            for (int r = 0; r < bill.size(); ++r) {
                QStringList ctrls;
                for (const char *c : {"projectId", "subProjectId", "consSite"})
                    ctrls << doc.attribute(doc.element(QStringLiteral("%1_%2").arg(QLatin1String(c)).arg(r)), QStringLiteral("value"));
                out << ctrls.join(u'|');
            }
        }
        const QStringList stored = rows(QStringLiteral("select projContDetId,projContId,coalesce(projectId,'~'),coalesce(subProjectId,'~'),subProjectName,"
                                                       "subProjType,coalesce(projDetId,0),coalesce(consSite,'~'),coalesce(spStatus,'~') "
                                                       "from projContDet order by projContDetId"));
        // an id made of a new row's key as its place among the new rows
        QHash<QString, QString> places;
        for (const QString &row : stored)
            if (row.section(u'|', 1, 1) != QLatin1String("PC1"))
                places.insert(QStringLiteral("PTZKP-") + row.section(u'|', 0, 0), QStringLiteral("row#%1").arg(places.size()));
        QStringList placed;
        static const QRegularExpression ids(QStringLiteral("PTZKP-[0-9]+"));
        for (const QString &line : out + stored) {
            QString text = out.contains(line) ? line : line.section(u'|', 1);
            const auto m = ids.match(text);
            if (m.hasMatch())
                text.replace(m.capturedStart(), m.capturedLength(), places.value(m.captured(), QStringLiteral("<gone>")));
            placed << text;
        }
        return placed << boxes.texts();
    }

    QHash<quint32, std::pair<CKpDOHooker *, quint32>> saved;
};
KP_POST_ENGINES(SubProjBatchTest);

TEST_P(SubProjBatchTest, ContractRowsFormedAsOneSetAreStoredAsRowAfterRow)
{
    const QStringList rowByRow = contracts(false);
    const QStringList perBill = contracts(true);
    EXPECT_EQ(perBill.join(u'\n'), rowByRow.join(u'\n'));
    // the first and the last bill stored, the three refused ones not, each refusal naming its row
    EXPECT_EQ(rowByRow.mid(0, 5), (QStringList{QStringLiteral("saved 1"), QStringLiteral("saved 0"), QStringLiteral("saved 0"),
                                               QStringLiteral("saved 0"), QStringLiteral("saved 1")}))
        << qPrintable(rowByRow.join(u'\n'));
    EXPECT_EQ(rowByRow.filter(QStringLiteral("|基础|")).size(), 4) << qPrintable(rowByRow.join(u'\n'));
    EXPECT_EQ(rowByRow.filter(QStringLiteral("第 3 行中")).size(), 1) << qPrintable(rowByRow.join(u'\n'));
    EXPECT_EQ(rowByRow.filter(QStringLiteral("第 1 行中")).size(), 1);
    EXPECT_EQ(rowByRow.filter(QStringLiteral("第 1 行的“单价”")).size(), 1);
}

TEST_P(SubProjBatchTest, BillRowsHeldForTheBillAreStoredAsRowAfterRow)
{
    RowByRowContRows contOne;
    RowByRowChgRows chgOne;
    const QStringList rowByRow = bills(&contOne, &chgOne);
    CDHSubletContSubProjDet contRows;
    CDHSubletContChgDet chgRows;
    const QStringList batched = bills(&contRows, &chgRows);
    EXPECT_EQ(batched.join(u'\n'), rowByRow.join(u'\n'));
    // the bills were stored, the refused ones not
    EXPECT_EQ(rowByRow.filter(QStringLiteral("saved 1")).size(), 3) << qPrintable(rowByRow.join(u'\n'));
    EXPECT_EQ(rowByRow.filter(QStringLiteral("saved 0")).size(), 5);
    // what the rules gave: a new name's id from its first row and the status of the last row of a name
    // and site, a history row of no id renamed, a part's outdated text written anew, an id typed in
    // small letters kept, a change row's status carried into the contract's rows
    for (const char *row : {"FBHT-261201-001|P1|cont#4|主体|分部分项|501|一号楼/基础|已完工", "SC0|P1|cont#15|模板|措施项目||~|未开工",
                            "SC0|P1|FBZKP-A901|门窗|分部分项|502|二号楼|未开工", "FBHT-261201-001|P1|ptzkp-9|基础|分部分项|503|三号楼/一层/A区|未开工",
                            "FBHT-261201-001|P1|ZS-1|装饰|分部分项|503|三号楼/一层/A区|已完工",
                            "FBHTBG-261205-001|FBHT-261201-001|P1|chg#1|窗台|分部分项|503|三号楼/一层/A区|已完工",
                            // a status in other letters' case carried from the change, a row of no status given one,
                            // an id typed with blanks kept without them
                            "FBHT-261201-001|P1|cont#21|栏杆|分部分项|503|三号楼/一层/A区|done",
                            "FBHT-261201-001|P1|cont#22|栏杆二|分部分项|501|一号楼/基础|未开工", "FBHT-261201-001|P1|MC-1|门窗二|分部分项|502|二号楼|施工中"})
        EXPECT_TRUE(rowByRow.contains(QString::fromUtf8(row))) << row;
    // after the first bill: the row of no status took its name and site's, the Latin status as typed
    const QStringList first = rowByRow.mid(0, rowByRow.indexOf(QStringLiteral("--")));
    EXPECT_EQ(first.filter(QStringLiteral("|栏杆二|分部分项|501|一号楼/基础|未开工")).size(), 2) << qPrintable(first.join(u'\n'));
    EXPECT_TRUE(first.contains(QStringLiteral("FBHT-261201-001|P1|cont#21|栏杆|分部分项|503|三号楼/一层/A区|DONE")));
}

// The contract rows' project, known ids and own parts' texts go into their inserts while the rows are
// held: the stored rows, the controls and the boxes are those of the rows run row after row.
TEST_P(SubProjBatchTest, ContractRowsHeldWithTheirInsertsAreStoredAsRowAfterRow)
{
    RowByRowProjContRows one;
    const QStringList rowByRow = projContracts(&one);
    CDHProjContDet held;
    const QStringList batched = projContracts(&held);
    EXPECT_EQ(batched.join(u'\n'), rowByRow.join(u'\n'));
    EXPECT_EQ(rowByRow.filter(QStringLiteral("saved 1")).size(), 1) << qPrintable(rowByRow.join(u'\n'));
    EXPECT_EQ(rowByRow.filter(QStringLiteral("saved 0")).size(), 3);
    // a new name's id from its first row, a known name's id, a typed id, the parts' texts
    for (const char *row : {"|P1|row#1|新名|分部分项|501|一号楼/基础|施工中", "|P1|row#1|新名|分部分项|503|三号楼/一层/A区|未开工",
                            "|P1|GC-9|基础|分部分项|501|一号楼/基础|施工中", "|P1|GC-9|基础|分部分项|0|~|施工中",
                            "|P1|XM-2|新名二|分部分项|504||施工中", "|P1|XM-2|新名二|分部分项|503|三号楼/一层/A区|已完工",
                            "|P1|GC-10|屋面|分部分项|502|二号楼|施工中", "PC1|P1|GC-12|旧行|分部分项|502|二号楼|~"})
        EXPECT_EQ(rowByRow.filter(QString::fromUtf8(row)).size(), 1) << row << qPrintable(rowByRow.join(u'\n'));
}

}  // namespace subprojbatch_test
