// The address book (391) on both engines with the catalogue and the built definitions: a user's lists
// hold the user's own entries and the entries others share, and only the own ones without the
// rights over others' records.
#include "core/base/KpCoreServices.h"
#include "core/forms/FieldSql.h"
#include "tests/app/PostFixture.h"

namespace addrbook_test {

class AddrBookTest : public CataloguePostTest
{
protected:
    static constexpr quint32 kAddrBook = 391;
    void SetUp() override
    {
        CataloguePostTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        saved = {g_strCurrUserName, g_arrViewAttr[kAddrBook].granted};
        run(QString::fromUtf8("delete from psnlAddrBook;"
                              "insert into psnlAddrBook (psnName,isShare,operator) values ('甲的私人','否','张三');"
                              "insert into psnlAddrBook (psnName,isShare,operator) values ('甲的共享','是','张三');"
                              "insert into psnlAddrBook (psnName,isShare,operator) values ('乙的私人','否','李四');"
                              "insert into psnlAddrBook (psnName,operator) values ('乙的未填','李四')"));
    }
    void TearDown() override
    {
        g_strCurrUserName = saved.first;
        g_arrViewAttr[kAddrBook].granted = saved.second;
        CataloguePostTest::TearDown();
    }
    // The names the user's list holds.
    QStringList listed(const char *user, quint32 granted)
    {
        g_strCurrUserName = QString::fromUtf8(user);
        g_arrViewAttr[kAddrBook].granted = granted;
        EXPECT_EQ(KP_CoreEnsureDOLoaded(kAddrBook), 1);
        QStringList r = rows(QStringLiteral("select psnName from psnlAddrBook where %1 1=1").arg(GetOperatorFilter(kAddrBook, false, 1, nullptr)));
        r.sort();
        return r;
    }
    std::pair<QString, quint32> saved;
};

TEST_P(AddrBookTest, OwnAndSharedEntries)
{
    const quint32 others = KP_RIGHT_QRY_OTHER | KP_RIGHT_UPD_OTHER;
    struct Case {
        const char *user;
        quint32 granted;
        QStringList names;
    };
    const Case cases[] = {
        {"李四", others | KP_RIGHT_QRY, {QString::fromUtf8("乙的未填"), QString::fromUtf8("乙的私人"), QString::fromUtf8("甲的共享")}},
        {"张三", others | KP_RIGHT_QRY, {QString::fromUtf8("甲的共享"), QString::fromUtf8("甲的私人")}},
        {"李四", KP_RIGHT_QRY, {QString::fromUtf8("乙的未填"), QString::fromUtf8("乙的私人")}},
        // a quote in the user's name stays text: a user without entries sees the shared one only
        {"王' or '1'='1", others, {QString::fromUtf8("甲的共享")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        QStringList want = c.names;
        want.sort();
        EXPECT_EQ(listed(c.user, c.granted), want);
    }
}

KP_POST_ENGINES(AddrBookTest);

} // namespace addrbook_test
