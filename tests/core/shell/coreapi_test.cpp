// The core service interface: rule normalisers, period bounds, bill statements, the command
// channel; and the framework's small hookers.
#include "hooker_fixture.h"

#include "core/base/KpCoreApi.h"
#include "core/shell/KpCoreHookers.h"
#include "core/data/KpConfig.h"
#include "platform/html/DomDocument.h"
#include "tests/common/MessageBoxScript.h"

using namespace Qt::StringLiterals;
// Own namespace: the fixture's names stay out of the other files of this program.
namespace coreapi_test {
using namespace kphk;

// The normalisers rewrite the string they are given in place, so each check reads the argument
// again after the call.
TEST(CoreApi, RuleNormalisers)
{
    CKpCoreApi api;
    // A null sep stands for a null QString and an empty one for an empty QString; both must join
    // the days with nothing between them.
    struct Week { const char16_t *in; int numeric; const char16_t *sep; const char16_t *out; };
    // Row one expands 周末 to both 6 and 7. Row two puts 日 after 一, because Sunday sorts as day 7.
    // In row five 七 is read as Sunday and the digit 2 repeats 二, which leaves 二日. In the last row
    // 7,1,1 is sorted, loses its duplicate and joins to 17.
    const Week weeks[] = {
        {u"每周一、三、周末", 1, u",", u"1,3,6,7"},
        {u"每星期日、星期一", 0, u"、", u"一、日"},
        {u"", 1, u",", u""},
        {u"周末", 1, u",", u"6,7"},
        {u"礼拜七 礼拜二 2", 0, u"", u"二日"},
        {u"7,1,1", 1, nullptr, u"17"},
    };
    for (const Week &w : weeks) {
        QString r = QString::fromUtf16(w.in);
        // The result is 1 for the empty rule too, so the return value does not tell whether a day
        // was found.
        EXPECT_EQ(api.AdjustWeek(r, w.sep ? QString::fromUtf16(w.sep) : QString(), w.numeric), 1);
        EXPECT_EQ(r, QString::fromUtf16(w.out)) << QString::fromUtf16(w.in).toStdString();
    }
    // Full-width commas separate as well as plain ones; the second 15 is a duplicate and 32 lies
    // beyond the last day of a month.
    QString m = u"每月 1，15，15，32"_s;
    api.AdjustMonth(m, u","_s);
    EXPECT_EQ(m, u"1,15");
    // The order is numeric and leading zeros go, so 03 becomes 3 and stands before 15. Both 0 and
    // -2 are dropped, and -2 does not turn into a 2.
    m = u"15号,03,0,-2,31"_s;
    api.AdjustMonth(m, u"/"_s);
    EXPECT_EQ(m, u"3/15/31");
    // 8:5 is padded to 08:05 and then coincides with the last entry, so one of them goes. The
    // full-width colon is accepted, and 25:00 has no valid hour.
    QString t = u"8:5 12：30 25:00 08:05"_s;
    api.AdjustTime(t, u","_s);
    EXPECT_EQ(t, u"08:05,12:30");
    // Minute 60 and a non-numeric hour drop the whole entry. The two that remain are sorted, and
    // the null separator leaves them run together.
    t = u"23:59,0:0,12:60,x:1"_s;
    api.AdjustTime(t, QString());
    EXPECT_EQ(t, u"00:0023:59");
}

TEST(CoreApi, PeriodBounds)
{
    CKpCoreApi api;
    auto dt = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); };
    QDateTime a, b;
    // Weeks run from Monday to Sunday, so a Sunday closes its week instead of opening the next.
    // The time of day, 09:30, is carried into both bounds.
    api.GetWeekBound(QDateTime(QDate(2026, 12, 13), QTime(9, 30)), a, b);   // a Sunday
    EXPECT_EQ(a, QDateTime(QDate(2026, 12, 7), QTime(9, 30)));
    EXPECT_EQ(b, QDateTime(QDate(2026, 12, 13), QTime(9, 30)));
    // A season is a calendar quarter: May gives 1 April to 30 June.
    api.GetSeasonBound(dt(2008, 5, 20), a, b);
    EXPECT_EQ(a, dt(2008, 4, 1));
    EXPECT_EQ(b, dt(2008, 6, 30));
    api.GetSeasonBound(dt(2008, 2, 29), a, b);
    EXPECT_EQ(b, dt(2008, 3, 31));
    struct Off { int n; QDateTime first, last; };
    // Offsets count from March 2008. Three months back is December 2007 and twelve more make
    // December 2006 for -15; 10 runs over the year end to January 2009; -1 must find the 29 days
    // of a leap February.
    const Off months[] = {
        {-3, dt(2007, 12, 1), dt(2007, 12, 31)},
        {-15, dt(2006, 12, 1), dt(2006, 12, 31)},
        {10, dt(2009, 1, 1), dt(2009, 1, 31)},
        {-1, dt(2008, 2, 1), dt(2008, 2, 29)},
        {0, dt(2008, 3, 1), dt(2008, 3, 31)},
    };
    for (const Off &o : months) {
        // The base time is 10:00, yet both bounds come out at midnight, unlike those of
        // GetWeekBound. The upper bound is therefore the start of the last day.
        api.OffsetMonth(QDateTime(QDate(2008, 3, 15), QTime(10, 0)), o.n, a, b);
        EXPECT_EQ(a, o.first) << o.n;
        EXPECT_EQ(b, o.last) << o.n;
    }
    // One quarter back from the first quarter must also take the year down, to October 2007.
    api.OffsetSeason(dt(2008, 2, 10), -1, a, b);
    EXPECT_EQ(a, dt(2007, 10, 1));
    EXPECT_EQ(b, dt(2007, 12, 31));
    api.OffsetSeason(dt(2008, 12, 10), 0, a, b);
    EXPECT_EQ(a, dt(2008, 10, 1));
    EXPECT_EQ(b, dt(2008, 12, 31));
    api.OffsetSeason(dt(2008, 12, 10), 1, a, b);
    EXPECT_EQ(a, dt(2009, 1, 1));
    EXPECT_EQ(b, dt(2009, 3, 31));
}

TEST_F(HookerDb, BillStatementsDetailsFirst)
{
    // The bill id contains a quote, B'1, so the statements built from it must double the quote
    // again to be valid SQL.
    exec(u"insert into testBill (billId,billDate,custName,amount) values ('B''1','2008-05-06','O''Neil',1234.5)"_s);
    exec(u"insert into testBillDet values (1,'B''1','砖',2)"_s);
    exec(u"insert into testBillDet values (2,'B''1','瓦',3.25)"_s);
    CKpCoreApi api;
    // The old entry shows whether the list is emptied: four entries after the first call mean that
    // it was.
    QStringList out{u"old"_s};
    ASSERT_EQ(api.CreateInsStmtForBill(out, DO_BILL, u"B'1"_s, 0, 1), 1);
    ASSERT_EQ(out.size(), 4);
    // Detail inserts come before the bill's own insert, and they leave out the first column of the
    // detail table, the values 1 and 2 above.
    EXPECT_EQ(out[0], u"insert into testBillDet (billId,item,qty) values ('B''1','砖',2)");
    EXPECT_EQ(out[1], u"insert into testBillDet (billId,item,qty) values ('B''1','瓦',3.25)");
    EXPECT_EQ(out[2], u"insert into testBill (billId,billDate,custName,amount) values ('B''1','2008-05-06','O''Neil',1234.5)");
    // This entry is a command, not SQL, so the id stands in it without the doubled quote.
    EXPECT_EQ(out[3], u"updateBlob testBill billId B'1 img 0");
    QHash<QString, QString> over{{u"custName"_s, u"新"_s}};
    // With 1, 0 in place of 0, 1 the four entries stay and only two are added. The first of them
    // is already the bill's insert, so no detail inserts precede it. The map replaces the stored
    // customer name.
    ASSERT_EQ(api.CreateInsStmtForBill(out, DO_BILL, u"B'1"_s, 1, 0, &over), 1);
    EXPECT_EQ(out.size(), 6);
    EXPECT_TRUE(out[4].contains(u"'新'"_s));
    kp::test::MessageBoxScript boxes;
    boxes.answerRest(1);
    // Object ids start above 0 and end below DO_COUNT; both limits are refused.
    EXPECT_EQ(api.CreateInsStmtForBill(out, 0, u"x"_s, 0, 0), 0);
    EXPECT_EQ(boxes.last().text, u"为指定单据创建insert语句失败，错误的DOID！");
    EXPECT_EQ(api.CreateInsStmtForBill(out, DO_COUNT, u"x"_s, 0, 0), 0);
}

TEST_F(HookerDb, CommandChannel)
{
    CKpCoreApi api;
    QStringList in, out{u"x"_s};
    // An unknown command still returns 1 and empties the output list, so 1 alone does not prove
    // that a command was carried out.
    EXPECT_EQ(api.CommonProc(u"whatever"_s, in, out), 1);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(api.CommonProc(u"GetPYHelperCode"_s, in, out), 0);
    in = {QString::number(DO_BILL), u"客户名称"_s};
    // The command name is matched without regard to case: here it is all lower case, in the next
    // call mixed.
    EXPECT_EQ(api.CommonProc(u"getfldnamebycnname"_s, in, out), 1);
    EXPECT_EQ(out, QStringList{u"custName"_s});
    in = {QString::number(DO_BILL), u"客户"_s};
    // The caption must match in full; 客户 is only the start of 客户名称. The 0 also shows that the
    // command was recognised, since an unknown one gives 1.
    EXPECT_EQ(api.CommonProc(u"getFldNameByCNName"_s, in, out), 0);
    in = {u"内容'1"_s, u"类型"_s};
    EXPECT_EQ(api.CommonProc(u"saveMsgTemplate"_s, in, out), 1);
    in = {u"只有内容"_s};
    // The second input, the type, may be missing.
    EXPECT_EQ(api.CommonProc(u"saveMsgTemplate"_s, in, out), 1);
    EXPECT_EQ(column(u"select msgCtnt from msgTmpInfo order by msgTmpId"_s), (QStringList{u"内容'1"_s, u"只有内容"_s}));
    // Both flags start with the opposite of the value expected, so the checks hold only if the
    // callback has set them.
    bool single = false, period = true;
    KP_HookerServices().pickDate = [&](bool s, bool p) {
        single = s;
        period = p;
        return u"2008-01-01"_s;
    };
    in = {u"true"_s, u"false"_s};
    EXPECT_EQ(api.CommonProc(u"pickDate"_s, in, out), 1);
    EXPECT_EQ(out, QStringList{u"2008-01-01"_s});
    EXPECT_TRUE(single);
    EXPECT_FALSE(period);
    // Field names ignore case but must be complete: AMOUNT is found, amoun is not.
    EXPECT_EQ(api.IsDOIncField(DO_BILL, u"AMOUNT"_s), 1);
    EXPECT_EQ(api.IsDOIncField(DO_BILL, u"amoun"_s), 0);
    EXPECT_EQ(api.IsDOIncField(0, u"amount"_s), 0);
    // A relative path is put below the application folder. A leading backslash is not doubled, and
    // a path with a drive letter stays as it is.
    EXPECT_EQ(CKpCoreApi::AudioPath(u"interface\\a.wav"_s), g_strAppPath + u"\\interface\\a.wav"_s);
    EXPECT_EQ(CKpCoreApi::AudioPath(u"\\b.wav"_s), g_strAppPath + u"\\b.wav"_s);
    EXPECT_EQ(CKpCoreApi::AudioPath(u"c:\\b.wav"_s), u"c:\\b.wav");
}

TEST_F(HookerDb, AttachmentsLockOnceApprovalHasBegun)
{
    // Both bills have two configured steps. B1 stands at step 2 and counts as begun; B2 at step 1
    // does not.
    exec(u"insert into billAuditState (doName,billId,auditStepCfged,currAuditStep) values ('testBill','B1',2,2)"_s);
    exec(u"insert into billAuditState (doName,billId,auditStepCfged,currAuditStep) values ('testBill','B2',2,1)"_s);
    exec(u"insert into billAttach (doName,billId) values ('testBill','B1')"_s);
    exec(u"insert into billAttach (doName,billId) values ('testBill','B2')"_s);
    // This row names an object that does not exist, to reach the refusal for a wrong bill type.
    exec(u"insert into billAttach (doName,billId) values ('noSuch','B2')"_s);
    // The database assigns the ids; the indexes below rely on them rising in the order of
    // insertion.
    const QStringList ids = column(u"select billAttachId from billAttach order by billAttachId"_s);
    ASSERT_EQ(ids.size(), 3);
    kp::test::MessageBoxScript boxes;
    boxes.answerRest(1);
    CBillAttachHooker h;
    h.SetRowID(ids[0]);
    EXPECT_EQ(h.IsUpdRO(), 1);
    EXPECT_EQ(h.VerifyDel(), 0);
    EXPECT_EQ(boxes.last().text, u"编号为 B1 的 【测试单据】已经开始审批，不能删除其附件信息！");
    h.SetRowID(ids[1]);
    EXPECT_EQ(h.IsUpdRO(), 0);
    EXPECT_EQ(h.VerifyDel(), 1);
    h.SetRowID(ids[2]);
    EXPECT_EQ(h.VerifyDel(), 0);
    EXPECT_EQ(boxes.last().text, u"单据类型不正确！");
    // A new attachment has no row yet, so the hooker takes the object name and bill id from this
    // map. It holds a pointer, and the later change to B2 is seen without setting the map again.
    QHash<QString, QString> map{{u"doName"_s, u"testBill"_s}, {u"billId"_s, u"B1"_s}};
    h.m_bUseValMap = 1;
    h.m_pValMap = &map;
    EXPECT_EQ(h.VerifyIns(), 0);
    EXPECT_EQ(boxes.last().text, u"编号为 B1 的 【测试单据】已经开始审批，不能再添加其附件信息！");
    map[u"billId"_s] = u"B2"_s;
    EXPECT_EQ(h.VerifyIns(), 1);
}

TEST_F(HookerDb, BillPrintSettings)
{
    // The user object id and the flag bit are global and outlive this test, so both are put back
    // at the end.
    const quint32 savedUser = g_nUserDOID;
    g_nUserDOID = DO_USER;
    g_va[DO_BILL].flags |= 0x80;
    // A separater record opens a group that runs to the next separater; the order of this list
    // therefore decides which fields belong together.
    KP_SetDOFields(DO_USER, makeFields({{u"userId", u"用户编号", u"varchar"},
                                        {u"separater_客户管理", u"客户管理", u"separater"},
                                        {u"testBill", u"测试单据", u"int", u"", u"checkbox"},
                                        {u"v_stat", u"统计", u"int", u"", u"checkbox"},
                                        {u"separater_系统管理", u"系统管理", u"separater"},
                                        {u"constructLog", u"施工日志", u"int", u"", u"checkbox"},
                                        {u"kpUser", u"用户", u"int", u"", u"checkbox"}}));
    CBillPrintCfgHooker h;
    auto f = [](const char16_t *n) { return FindField(GetDOFields(DO_USER), QString::fromUtf16(n)); };
    EXPECT_EQ(h.IgnoreField(f(u"userId"), 1), 1);
    // A separator is kept when its group has at least one field to show: testBill keeps this one,
    // although v_stat beside it is left out.
    EXPECT_EQ(h.IgnoreField(f(u"separater_客户管理"), 1), 0);
    EXPECT_EQ(h.IgnoreField(f(u"testBill"), 1), 0);
    EXPECT_EQ(h.IgnoreField(f(u"v_stat"), 1), 1);
    EXPECT_EQ(h.IgnoreField(f(u"separater_系统管理"), 1), 1);   // only a custom view and the users
    EXPECT_EQ(h.IgnoreField(f(u"constructLog"), 1), 1);
    EXPECT_EQ(h.IgnoreField(f(u"kpUser"), 1), 1);
    QString html, v, s1, s2;
    ASSERT_EQ(h.GetFVTdHtml(html, f(u"testBill"), v, s1, s2, 1, 0), 1);
    EXPECT_TRUE(html.contains(u"name='testBill'"_s));
    // Nothing has been saved in this test yet, and the prompt box comes out checked.
    EXPECT_TRUE(html.contains(u"checked>打印时弹出设置对话框"_s));
    EXPECT_TRUE(html.contains(u"name='testBill_ST'"_s));
    QHash<QString, QString> map{{u"testBill"_s, u"."_s}, {u"testBill_ST"_s, u"1"_s}};
    h.m_bUseValMap = 1;
    h.m_pValMap = &map;
    kp::test::MessageBoxScript boxes;
    boxes.answer(1);
    // VerifyIns itself stores the settings and reports the success.
    EXPECT_EQ(h.VerifyIns(), 1);
    EXPECT_EQ(boxes.last().text, u"保存成功！");
    const QString file = CBillPrintCfgHooker::CfgFile(u"testBill"_s);
    // The default of -1 tells a missing key from a stored 0. The keys hold the opposite of the
    // boxes: testBill_ST sent as 1 is stored as STNotPrompt 0.
    EXPECT_EQ(CKpConfig::GetConfigInt(file, u"main"_s, u"notPrompt"_s, -1), 1);
    EXPECT_EQ(CKpConfig::GetConfigInt(file, u"main"_s, u"STNotPrompt"_s, -1), 0);
    EXPECT_EQ(h.ProvideInpPrint(), 0);
    g_va[DO_BILL].flags &= ~0x80;
    g_nUserDOID = savedUser;
}

TEST_F(HookerDb, SystemInformationIdAndPhoneHookers)
{
    // A stored logo file is put in place first, because a successful save must delete it.
    const QString logo = tmp.path() + u"/temp/C78AB582-05B7-47cb-B597-84F8B68C712F"_s;
    QFile f(logo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    int loads = 0, names = 0;
    // The first reload succeeds and later ones fail. The product name may be updated only after a
    // successful reload, so the count stays at 1.
    KP_Services().loadSysInfo = [&] { return ++loads == 1 ? 1 : 0; };
    KP_HookerServices().updateProductName = [&] { ++names; };
    CSysInfoHooker sys;
    EXPECT_EQ(sys.TrgForIns(), 1);
    EXPECT_FALSE(QFile::exists(logo));
    EXPECT_EQ(names, 1);
    EXPECT_EQ(sys.TrgForIns(), 0);   // the reload failed
    EXPECT_EQ(names, 1);

    CIdInfoHooker id;
    KP_HookerServices().loadIdInfo = [] { return 0; };
    EXPECT_EQ(id.TrgForIns(), 0);

    QString fmt;
    bool rec = false, perDay = true;
    KP_HookerServices().setPhoneRecFolder = [&](const QString &a, bool r, bool d) {
        fmt = a;
        rec = r;
        perDay = d;
    };
    // The form delivers 是 and 否 as text; the hooker turns them into the two flags of the service.
    QHash<QString, QString> map{{u"isRec"_s, u"是"_s}, {u"oneFolderOneDay"_s, u"否"_s}, {u"audioFormat"_s, u"mp3"_s}};
    CSysPhoneCallCfgHooker phone;
    phone.m_bUseValMap = 1;
    phone.m_pValMap = &map;
    EXPECT_EQ(phone.TrgForIns(), 1);
    EXPECT_EQ(fmt, u"mp3");
    EXPECT_TRUE(rec);
    EXPECT_FALSE(perDay);

    CKpCoreApi api;
    // The old value must be cleared even though the call fails.
    QString no = u"stale"_s;
    EXPECT_EQ(api.GetFormalIDForJet(DO_BILL, no, QString(), nullptr, nullptr), 0);
    EXPECT_TRUE(no.isEmpty());
}

}  // namespace coreapi_test
