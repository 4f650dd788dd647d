// The print style of a data object and the loading of one stored record, on SQLite and PostgreSQL.
#include "core/forms/PrintStyle.h"
#include "tests/core/views/ViewFixture.h"


namespace printstyle_test {

using namespace kpvt;

class RecordLoad : public ViewDbTest
{
};

TEST(PrintStyle, DefaultsAndSpecialAttributes)
{
    _VIEW_ATTR_ va[4] = {};
    _VIEW_SPECIAL_ATTR_ sa[] = {
        {1, QStringLiteral("|TLFHeight=-400|FNFWeight=700|BdrWidth= 25|GrdWidth=+3x|")},
        {2, QStringLiteral("|TLFHeight=abc|FVFHeight=-9|")},
        {0, QString()},
    };
    KP_SetCatalog(4, 0, va, sa, nullptr);
    _stPrintStyle s;
    s.tlfHeight = 1;   // every value is written
    ASSERT_EQ(LoadPrintStyle(s, 3), 1);
    EXPECT_EQ(s, _stPrintStyle());
    EXPECT_EQ(s.tlfHeight, -350);
    EXPECT_EQ(s.tlfWeight, 500);
    EXPECT_EQ(s.fnfHeight, -200);
    EXPECT_EQ(s.fnfWeight, 300);
    EXPECT_EQ(s.fvfHeight, -180);
    EXPECT_EQ(s.fvfWeight, 200);
    EXPECT_EQ(s.bdrWidth, 17);
    EXPECT_EQ(s.grdWidth, 10);

    ASSERT_EQ(LoadPrintStyle(s, 1), 1);
    EXPECT_EQ(s.tlfHeight, -400);
    EXPECT_EQ(s.fnfWeight, 700);
    EXPECT_EQ(s.bdrWidth, 25);   // leading blanks allowed
    EXPECT_EQ(s.grdWidth, 3);    // reading stops at the first other character
    EXPECT_EQ(s.tlfWeight, 500);

    // A value without leading digits reads 0, not the default.
    ASSERT_EQ(LoadPrintStyle(s, 2), 1);
    EXPECT_EQ(s.tlfHeight, 0);
    EXPECT_EQ(s.fvfHeight, -9);
    KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
}

TEST_P(RecordLoad, TextAndNumericKeys)
{
    run(QStringLiteral("insert into customer (custId,custName,custType,address,memo) values "
                       "('C''01','O''Brien装饰','公司',NULL,'备注')"));
    run(QStringLiteral("insert into customer (custId,custName) values ('C02','别人')"));
    QHash<QString, QString> map;
    ASSERT_EQ(LoadRecordByKey(QStringLiteral("C'01"), DO_CUSTOMER, map), 1);
    EXPECT_EQ(map.value("custId"), "C'01");
    EXPECT_EQ(map.value("custName"), QStringLiteral("O'Brien装饰"));
    EXPECT_EQ(map.value("custType"), QStringLiteral("公司"));
    EXPECT_TRUE(map.contains("address"));
    EXPECT_EQ(map.value("address"), "");   // null reads as empty
    EXPECT_EQ(map.value("memo"), QStringLiteral("备注"));
    EXPECT_EQ(map.size(), GetFieldCount(GetDOFields(DO_CUSTOMER)));

    // A key that matches no record gives 0 and leaves the map as it was.
    EXPECT_EQ(LoadRecordByKey(QStringLiteral("none"), DO_CUSTOMER, map), 0);
    EXPECT_EQ(map.value("custId"), "C'01");
    // A quote in a text key cannot widen the condition.
    EXPECT_EQ(LoadRecordByKey(QStringLiteral("x' or '1'='1"), DO_CUSTOMER, map), 0);

    // Numeric key: the system information record.
    QString id;
    {
        CKpRs rs;
        ASSERT_TRUE(rs.GetRs(QStringLiteral("select sysInfoId, corpName from sysInfo")));
        ASSERT_FALSE(rs.IsEOF());
        rs.GetFldVal(short(0), id);
    }
    ASSERT_EQ(LoadRecordByKey(id, DO_SYSINFO, map), 1);
    EXPECT_EQ(map.value("sysInfoId"), id);
    EXPECT_TRUE(map.contains("corpName"));
    EXPECT_FALSE(map.contains("custName"));
    EXPECT_EQ(LoadRecordByKey(QStringLiteral("99999"), DO_SYSINFO, map), 0);
    // Anything but a number never reaches the statement.
    for (const char *bad : {"1 or 1=1", "", "1;delete from sysInfo", "0x10", "1e3"})
        EXPECT_EQ(LoadRecordByKey(QString::fromLatin1(bad), DO_SYSINFO, map), 0) << bad;
    CKpRs rs;
    ASSERT_TRUE(rs.GetRs(QStringLiteral("select count(*) from sysInfo")));
    QString n;
    rs.GetFldVal(short(0), n);
    EXPECT_EQ(n, "1");
}

KPVT_ENGINES(RecordLoad);

} // namespace printstyle_test
