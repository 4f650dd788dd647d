// Lookups on the handed-over catalogue tables.
#include "core/base/KpCatalog.h"
#include "core/base/KpDOHooker.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

_VIEW_SPECIAL_ATTR_ s_attrs[] = {
    {7, u"|billIdPrefix=GC-%y%m-|billIdOrderLen=4|impForm=amount=price*quantity|"_s},
    {9, u"|impCalc=total=sum(det.amount)|NoAddDelButton=true"_s},
    {5, u"|AL_Ext_Cdtn= and isInvt='是'|empty=|"_s},
    {7, u"|billIdPrefix=SECOND-|"_s},   // a second record of 7 is never read
    {0, QString()},
    {8, u"|billIdPrefix=AFTER-END|"_s}, // behind the terminator
};

} // namespace

TEST(KpCatalog, SpecialAttrLookup)
{
    struct Case { quint32 doid; const char *key; const char16_t *value; };
    const Case cases[] = {
        {7, "billIdPrefix", u"GC-%y%m-"},
        {7, "billIdOrderLen", u"4"},
        {7, "impForm", u"amount=price*quantity"},   // values may hold "="
        {7, "amount", u""},                         // a key must follow "|"
        {7, "price", u""},
        {7, "BILLIDPREFIX", u""},                   // case-sensitive
        {7, "billId", u""},                         // no prefix match
        {9, "NoAddDelButton", u"true"},             // last pair without closing "|"
        {9, "impCalc", u"total=sum(det.amount)"},
        {5, "AL_Ext_Cdtn", u" and isInvt='是'"},
        {5, "empty", u""},
        {6, "billIdPrefix", u""},                   // object without a record
        {8, "billIdPrefix", u""},                   // records after the terminator are not seen
        {0, "billIdPrefix", u""},
        {7, "", u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.doid) + " " + c.key);
        EXPECT_EQ(GetDOSpecialAttr(s_attrs, c.doid, QString::fromLatin1(c.key)), QString::fromUtf16(c.value));
    }
    EXPECT_TRUE(GetDOSpecialAttr(nullptr, 7, u"billIdPrefix"_s).isEmpty());
}

TEST(KpCatalog, HandOverAndRanges)
{
    _VIEW_ATTR_ va[4] = {};
    va[1].doName = u"customer"_s;
    va[1].controlled = KP_RIGHT_ALL_CONTROLLED;
    va[2].doName = u"staff"_s;
    va[3].caption = u"单据打印设置"_s;
    _st_kpModule_ mods[3] = {{0, 1, 1, u"客户管理"_s, 0}, {1, 2, 2, u"员工管理"_s, 0}, {2, 0, 0, QString(), 0}};

    KP_SetCatalog(4, 2, va, s_attrs, mods);
    EXPECT_EQ(KP_GetDOCount(), 4u);
    EXPECT_EQ(KP_GetModuleCount(), 2u);
    EXPECT_EQ(KP_GetViewAttr(2), &va[2]);
    EXPECT_EQ(KP_GetViewAttr(4), nullptr);
    EXPECT_EQ(KP_GetDOModule(1), 0);
    EXPECT_EQ(KP_GetDOModule(2), 1);
    EXPECT_EQ(KP_GetDOModule(3), -1);
    EXPECT_EQ(KP_GetDOModule(0), -1);
    EXPECT_EQ(GetDOSpecialAttr(7, u"billIdOrderLen"_s), u"4");

    // Rights to open: none controlled, or one of the eleven granted.
    EXPECT_FALSE(KP_CanOpenDO(va[1]));
    va[1].granted = KP_RIGHT_IMPORT;
    EXPECT_TRUE(KP_CanOpenDO(va[1]));
    va[1].granted = ~KP_RIGHT_MASK;
    EXPECT_FALSE(KP_CanOpenDO(va[1]));
    va[1].controlled = 0x800;   // controls nothing of the eleven
    EXPECT_TRUE(KP_CanOpenDO(va[1]));

    KP_SetCatalog(0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(KP_GetViewAttr(1), nullptr);
    EXPECT_EQ(KP_GetDOModule(1), -1);
    EXPECT_TRUE(GetDOSpecialAttr(7, u"billIdPrefix"_s).isEmpty());
}

namespace {
int s_alive = 0;
class CountedHooker : public CKpDOHooker
{
public:
    CountedHooker() { ++s_alive; }
    ~CountedHooker() override { --s_alive; }
};
} // namespace

TEST(KpCatalog, DeleteHookersOncePerObject)
{
    _VIEW_ATTR_ va[5] = {};
    auto *shared = new CountedHooker;   // one object on two records, like the user hooker
    va[1].hooker = shared;
    va[2].hooker = shared;
    va[4].hooker = new CountedHooker;
    ASSERT_EQ(s_alive, 2);
    KP_DeleteDOHookers(va, 5);
    EXPECT_EQ(s_alive, 0);
    for (const _VIEW_ATTR_ &v : va)
        EXPECT_EQ(v.hooker, nullptr);
    KP_DeleteDOHookers(va, 5);
    KP_DeleteDOHookers(nullptr, 5);
    EXPECT_EQ(s_alive, 0);
}
