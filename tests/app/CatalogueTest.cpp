// The program's catalogue against its documented counts and lists.
#include "app/Catalogue.h"
#include "app/finance/DHBaseData.h"
#include "app/finance/DHSalary.h"
#include "app/finance/DHStaff.h"
#include "app/material/DHSublet.h"
#include "app/material/DHTakeOff.h"
#include "core/base/KpCatalog.h"
#include "core/shell/KpCoreHookers.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// "4-9, 15, 16" -> {4,5,...,9,15,16}
QSet<quint32> ids(const char *list)
{
    // Parts are trimmed because the lists have blanks after the commas. A dash past the first
    // character makes a range with both ends included, and an empty list gives an empty set. The
    // set hides duplicates, so tests compare sizes with separate counts as well.
    QSet<quint32> out;
    for (const QString &part : QString::fromLatin1(list).split(u',', Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        const qsizetype dash = p.indexOf(u'-');
        if (dash > 0) {
            for (quint32 i = p.left(dash).toUInt(), e = p.mid(dash + 1).toUInt(); i <= e; ++i)
                out.insert(i);
        } else {
            out.insert(p.toUInt());
        }
    }
    return out;
}

QSet<quint32> objectsWhere(const std::function<bool(const _VIEW_ATTR_ &)> &pred)
{
    // Runs from 1 to KP_DO_COUNT - 1, which leaves out the empty records at 0 and KP_DO_COUNT. The
    // answer is a set of ids, so the order of the catalogue plays no part in a comparison.
    QSet<quint32> out;
    for (quint32 i = 1; i < KP_DO_COUNT; ++i)
        if (pred(g_arrViewAttr[i]))
            out.insert(i);
    return out;
}

QList<quint32> details(quint32 doid)
{
    // A list, not a set, because the order of the details is part of what is compared. Nothing
    // after the first 0 is read here; the DetailObjects test checks the rest.
    QList<quint32> out;
    for (quint32 d : g_arrViewAttr[doid].detailDO) {
        if (d == 0)
            break;
        out << d;
    }
    return out;
}

} // namespace

TEST(Catalogue, EmptyRecordsAtBothEnds)
{
    // The array has one more record than KP_DO_COUNT, so both indexes can be read. The -1 in
    // viewKind and flags is also what the 268 objects without a view carry.
    for (quint32 i : {0u, KP_DO_COUNT}) {
        const _VIEW_ATTR_ &va = g_arrViewAttr[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(va.doName.isEmpty());
        EXPECT_TRUE(va.caption.isEmpty());
        EXPECT_EQ(va.viewKind, -1);
        EXPECT_EQ(va.flags, -1);
        EXPECT_EQ(va.granted, 0u);
        EXPECT_EQ(va.controlled, 0xFFFFFFFFu);
        EXPECT_EQ(va.statDO, 0);
        EXPECT_EQ(va.statKind, 0);
        EXPECT_EQ(va.hooker, nullptr);
        for (quint32 d : va.detailDO)
            EXPECT_EQ(d, 0u);
    }
}

TEST(Catalogue, NamesAndCaptions)
{
    // Samples from the whole catalogue, with the odd entries among them: 158, 441 and 446 have a
    // caption but no table name, 424 has a table name but no caption. The texts are compared
    // whole.
    struct Case { quint32 doid; const char16_t *name; const char16_t *caption; };
    const Case cases[] = {
        {1, u"biDept", u"部门信息"},
        {21, u"v_staffSalaryDet_dq", u"总部员工工资明细查询"},
        {158, u"", u"工程完结"},
        {200, u"JLFrwdPrcasList", u"胶（条）类提料单"},
        {206, u"FBFrwdPrcasList", u"防火，保温材料提料单"},
        {414, u"_tq_unit", u"计量单位"},
        {418, u"kpRole", u"角色管理"},
        {419, u"kpUser", u"用户与权限"},
        {424, u"billAudit", u""},
        {441, u"", u"数据结转"},
        {445, u"_tq_opLog", u"操作日志"},
        {446, u"", u"单据打印设置"},
        {447, u"attMachineInfo", u"考勤机信息"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.doid);
        EXPECT_EQ(g_arrViewAttr[c.doid].doName, QString::fromUtf16(c.name));
        EXPECT_EQ(g_arrViewAttr[c.doid].caption, QString::fromUtf16(c.caption));
    }
    // Only the command entries have no table; only 424 has no caption.
    EXPECT_EQ(objectsWhere([](const _VIEW_ATTR_ &v) { return v.doName.isEmpty(); }),
              ids("158, 441, 442, 443, 446"));
    EXPECT_EQ(objectsWhere([](const _VIEW_ATTR_ &v) { return v.caption.isEmpty(); }), ids("424"));
    // The id, not the caption, identifies an object.
    for (quint32 i : {3u, 6u, 7u})
        EXPECT_EQ(g_arrViewAttr[i].caption, u"员工信息");
    for (quint32 i = 1; i < KP_DO_COUNT; ++i) {
        EXPECT_LE(g_arrViewAttr[i].doName.size(), 63) << i;
        EXPECT_LE(g_arrViewAttr[i].caption.size(), 63) << i;
    }
}

TEST(Catalogue, DetailQueryViewsNameTheirTable)
{
    QSet<QString> names;
    for (quint32 i = 1; i < KP_DO_COUNT; ++i)
        names.insert(g_arrViewAttr[i].doName);
    int matched = 0;
    QSet<quint32> orphans;
    for (quint32 i = 1; i < KP_DO_COUNT; ++i) {
        const QString &n = g_arrViewAttr[i].doName;
        if (!n.startsWith(u"v_") || !n.endsWith(u"_dq"))
            continue;
        // mid drops the 2 characters of v_ and the 3 of _dq, hence size - 5: v_staffSalaryDet_dq
        // has 19 characters, and the 14 from position 2 are staffSalaryDet.
        if (names.contains(n.mid(2, n.size() - 5)))
            ++matched;
        else
            orphans.insert(i);
    }
    // The two results split the views with this name pattern, 63 + 5 = 68. A new view whose table
    // name is misspelt shows up among the orphans.
    EXPECT_EQ(matched, 63);
    EXPECT_EQ(orphans, ids("30, 49, 437, 241, 242"));
}

TEST(Catalogue, ViewKinds)
{
    // count states the length of list as a number of its own, so an id typed twice, which the set
    // would swallow, is noticed. Kind 5 stands in the table with 0 to state that no object uses
    // it.
    struct Case { int kind; int count; const char *list; };
    const Case cases[] = {
        {-1, 268, "4-9, 15, 16, 20-23, 25, 26, 28, 30, 32, 33, 39, 40, 42, 44, 46, 47, 49, 51-53, "
                  "55-61, 63, 64, 66, 67, 70, 71, 73, 74, 76, 77, 79, 80, 82, 83, 85-87, 89, 90, 92, "
                  "94-97, 99-101, 103-106, 108-110, 112, 113, 115, 117-119, 122, 124, 125, 127, 128, "
                  "131, 133, 134, 136, 138, 139, 141, 143, 147, 149, 151, 152, 154, 156-158, 160, 161, "
                  "163-167, 169-173, 175-178, 180-182, 184, 185, 187, 188, 190, 192, 193, 195, 196, "
                  "198, 199, 201, 202, 204, 205, 207, 208, 210-213, 215, 216, 218-220, 222-224, "
                  "226-229, 231-233, 235-242, 244, 245, 247, 248, 250, 251, 253, 254, 256, 257, 259, "
                  "260, 262, 263, 265, 266, 268, 270, 271, 273, 274, 276, 277, 280, 282-284, 286-288, "
                  "290, 291, 293, 294, 296-302, 304-307, 309-314, 318, 319, 322-329, 331-333, 337, "
                  "338, 340-342, 344, 345, 348, 349, 352, 354, 358, 360, 363, 364, 368, 369, 372, "
                  "373, 376, 377, 380, 381, 384, 385, 387, 389, 398, 400, 401, 403-406, 410, 420, "
                  "422-425, 433, 437, 441-443"},
        {0, 55, "1, 2, 11, 13, 17, 18, 34-37, 43, 159, 315, 334, 335, 346, 355, 356, 361, 362, 365, "
                "366, 383, 391-396, 399, 402, 407-409, 411-416, 418, 419, 426-432, 434, 435, 444, "
                "445, 316, 447"},
        {1, 1, "129"},
        {2, 56, "3, 19, 24, 31, 45, 50, 54, 62, 69, 72, 75, 78, 81, 84, 88, 91, 93, 98, 102, 107, "
                "111, 116, 120, 162, 168, 174, 179, 183, 191, 194, 197, 200, 203, 206, 209, 214, 217, "
                "221, 225, 230, 234, 243, 246, 249, 252, 255, 261, 281, 285, 289, 295, 303, 308, 321, "
                "343, 397"},
        {3, 4, "68, 189, 417, 446"},
        {4, 56, "14, 27, 29, 38, 41, 48, 114, 121, 123, 126, 130, 132, 135, 137, 140, 142, 144-146, "
                "148, 150, 153, 155, 186, 258, 264, 267, 269, 272, 275, 278, 279, 292, 317, 320, 330, "
                "336, 339, 347, 350, 351, 353, 357, 359, 367, 370, 371, 374, 375, 378, 379, 382, 386, "
                "388, 390, 436"},
        {5, 0, ""},
        {6, 7, "10, 12, 65, 421, 438, 439, 440"},
    };
    int total = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const QSet<quint32> got = objectsWhere([&](const _VIEW_ATTR_ &v) { return v.viewKind == c.kind; });
        EXPECT_EQ(got.size(), c.count);
        EXPECT_EQ(got, ids(c.list));
        total += int(got.size());
    }
    // An object has one viewKind, so the sets cannot overlap, and 268 + 55 + 1 + 56 + 4 + 56 + 0 +
    // 7 = 447 means that no object has a kind outside the table.
    EXPECT_EQ(total, 447);
    // The custom views: 316 opens template 0, 129 template 1.
    EXPECT_EQ(g_arrViewAttr[316].viewKind, KP_CUSTOM_MTRL_RI_STL);
    // For a custom view viewKind holds the template number, so 316 is counted under kind 0 and 129
    // is the one entry of kind 1. What sets the two apart from other objects is their flags value
    // 0x04, checked in the Flags test.
    EXPECT_EQ(g_arrViewAttr[129].viewKind, KP_CUSTOM_CONSTRUCT_LOG);
}

TEST(Catalogue, Flags)
{
    struct Case { int flags; int count; QSet<quint32> objects; };
    // Ties the two fields together: the objects with flags -1 have to be the very ones with
    // viewKind -1, without a second copy of the long list.
    const QSet<quint32> noView = objectsWhere([](const _VIEW_ATTR_ &v) { return v.viewKind == -1; });
    // The 56 statistics lists and six further objects make the 62 of flags 0x01. += unites the
    // sets, so an id present in both would count once and the count below would not fit.
    QSet<quint32> plain = objectsWhere([](const _VIEW_ATTR_ &v) { return v.viewKind == KP_VK_STAT; });
    plain += ids("68, 189, 417, 446, 418, 419");
    const Case cases[] = {
        {0x11, 104, ids("1-3, 11, 13, 17-19, 24, 31, 34-37, 43, 45, 50, 54, 62, 69, 72, 75, 78, 81, 84, "
                        "88, 91, 93, 98, 102, 107, 111, 116, 120, 159, 162, 168, 174, 179, 183, 191, "
                        "194, 197, 200, 203, 206, 209, 214, 217, 221, 225, 230, 234, 243, 246, 249, "
                        "252, 255, 261, 281, 285, 289, 295, 303, 308, 315, 321, 334, 335, 343, 346, "
                        "355, 356, 361, 362, 365, 366, 383, 393-397, 399, 402, 407-409, 411-416, "
                        "426-432, 434, 435, 447")},
        {0x01, 62, plain},
        {0x18, 2, ids("391, 392")},
        {0x21, 2, ids("444, 445")},
        {0x04, 2, ids("129, 316")},
        {0, 7, ids("10, 12, 65, 421, 438-440")},
        {-1, 268, noView},
    };
    int total = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        const QSet<quint32> got = objectsWhere([&](const _VIEW_ATTR_ &v) { return v.flags == c.flags; });
        EXPECT_EQ(got.size(), c.count);
        EXPECT_EQ(got, c.objects);
        total += int(got.size());
    }
    // 104 + 62 + 2 + 2 + 2 + 7 + 268 = 447. Flags are compared as whole values, so 0x11 is not
    // also counted under 0x01, and no object carries a combination missing from the rows.
    EXPECT_EQ(total, 447);
}

TEST(Catalogue, RightsMasks)
{
    for (quint32 i = 1; i < KP_DO_COUNT; ++i) {
        const _VIEW_ATTR_ &va = g_arrViewAttr[i];
        EXPECT_EQ(va.granted, 0u) << i;
        EXPECT_EQ(va.controlled, i == 446 ? 0u : 0xFFFFFFFFu) << i;
    }
    // 446 opens without any right; every other object needs one granted right.
    _VIEW_ATTR_ printCfg = g_arrViewAttr[446];
    // The checks work on copies of the records, so granting a right to staff does not touch
    // g_arrViewAttr. 446 opens with granted at 0 because its controlled mask is 0 too.
    EXPECT_TRUE(KP_CanOpenDO(printCfg));
    _VIEW_ATTR_ staff = g_arrViewAttr[3];
    EXPECT_FALSE(KP_CanOpenDO(staff));
    staff.granted = KP_RIGHT_QRY;
    EXPECT_TRUE(KP_CanOpenDO(staff));
    // 0x800 is the twelfth bit, one above the eleven rights. controlled has that bit set as well,
    // so the refusal shows that a granted value other than 0 is not enough.
    staff.granted = 0x800;   // outside the eleven rights
    EXPECT_FALSE(KP_CanOpenDO(staff));
}

TEST(Catalogue, DetailObjects)
{
    // Written as object: details, with semicolons between entries. The order counts, since 41
    // lists 42 before 40, and a detail may belong to several objects, as 152 does for 130, 132,
    // 135 and 150.
    const char *table =
        "3: 4, 5; 14: 15, 16; 19: 20, 22; 24: 25; 27: 28; 29: 30; 31: 32; 38: 39, 40; 41: 42, 40; "
        "45: 46; 48: 49; 50: 51; 54: 55, 57; 62: 63; 69: 70; 72: 73; 75: 76; 78: 79; 81: 82; 84: 85; "
        "88: 89; 93: 94; 98: 99; 102: 103; 107: 108; 111: 112; 114: 115; 116: 117; 121: 122; "
        "123: 124, 125; 126: 127, 128; 130: 131, 152; 132: 133, 152; 135: 136, 152; 137: 138, 139; "
        "140: 141, 139; 142: 143, 134; 144: 134; 145: 134; 146: 147, 271; 148: 149, 274; "
        "150: 151, 152; 153: 154; 155: 156, 157; 162: 163, 165; 168: 169, 171; 174: 175; 179: 180; "
        "183: 184; 186: 187, 188; 191: 192; 194: 195; 197: 198; 200: 201; 203: 204; 206: 207; "
        "209: 210; 214: 215; 217: 218; 221: 222; 225: 226, 227; 230: 231; 234: 235; 243: 244; "
        "246: 247; 249: 250; 252: 253; 255: 256; 258: 259, 260; 261: 262; 264: 265, 266; "
        "267: 268, 266; 269: 270, 271; 272: 273, 274; 275: 276, 277; 281: 282; 285: 286; 289: 290; "
        "292: 293, 294; 295: 296, 298, 300; 303: 304, 306; 308: 309, 311, 313; 317: 318, 319; "
        "320: 318, 319; 321: 322, 324; 331: 332, 333; 336: 337, 338; 340: 341, 342; 343: 344; "
        "347: 349; 351: 349; 353: 349; 357: 358; 359: 360; 367: 368, 369; 370: 368, 369; "
        "371: 372, 373; 374: 372, 373; 375: 376, 377; 376: 377; 379: 380, 381; 380: 381; "
        "386: 387, 385; 388: 389, 385; 390: 385; 397: 398; 436: 437";
    QMap<quint32, QList<quint32>> expected;
    // The text has no closing semicolon, so no blank entry arises and kv[1] exists; a semicolon
    // added at the end would produce an entry without one.
    for (const QString &entry : QString::fromLatin1(table).split(u';')) {
        const QStringList kv = entry.split(u':');
        QList<quint32> list;
        for (const QString &d : kv[1].split(u','))
            list << d.trimmed().toUInt();
        expected.insert(kv[0].trimmed().toUInt(), list);
    }
    // Guards the table itself: an object written twice would overwrite its first entry and give
    // fewer than 107. ASSERT ends the test before wrong expectations are compared.
    ASSERT_EQ(expected.size(), 107);
    for (quint32 i = 1; i < KP_DO_COUNT; ++i) {
        // value returns an empty list for an id missing from the table, so this also checks that
        // the other 340 objects have no details.
        EXPECT_EQ(details(i), expected.value(i)) << i;
        // Nothing follows the terminating 0.
        bool ended = false;
        // Goes over the whole array, past the point where details stops. ended is set after the
        // check, so the first 0 itself passes and a number behind it fails.
        for (quint32 d : g_arrViewAttr[i].detailDO) {
            if (ended) {
                EXPECT_EQ(d, 0u) << i;
            }
            ended = ended || d == 0;
            EXPECT_LT(d, KP_DO_COUNT) << i;
        }
    }
    // Every bill has details except 91 and 120.
    for (quint32 i : objectsWhere([](const _VIEW_ATTR_ &v) { return v.viewKind == KP_VK_BILL; }))
        EXPECT_EQ(details(i).isEmpty(), i == 91 || i == 120) << i;
}

TEST(Catalogue, StatisticsSources)
{
    struct Case { int statKind; const char *list; };
    // These objects name themselves as their source, grouped by statKind: 36 with 2, 9 with 1 and
    // 9 with 0. In the last group statKind cannot tell a source from none, so statDO is what shows
    // that there is one.
    const Case self[] = {
        {2, "14, 27, 29, 38, 41, 48, 114, 123, 130, 132, 135, 137, 140, 142, 144, 145, 146, 148, "
            "150, 153, 186, 258, 264, 267, 269, 272, 275, 292, 317, 320, 357, 359, 386, 388, 390, 436"},
        {1, "347, 351, 353, 367, 370, 371, 374, 375, 379"},
        {0, "121, 126, 155, 278, 279, 336, 350, 129, 316"},
    };
    struct Other { quint32 doid; quint16 statDO; quint16 statKind; };
    const Other others[] = {{330, 331, 2}, {339, 340, 2}, {378, 376, 1}, {382, 380, 1}, {446, 419, 0}};

    QSet<quint32> withSource;
    for (const Case &c : self) {
        for (quint32 i : ids(c.list)) {
            EXPECT_EQ(g_arrViewAttr[i].statDO, i) << i;
            EXPECT_EQ(g_arrViewAttr[i].statKind, c.statKind) << i;
            withSource.insert(i);
        }
    }
    for (const Other &o : others) {
        EXPECT_EQ(g_arrViewAttr[o.doid].statDO, o.statDO) << o.doid;
        EXPECT_EQ(g_arrViewAttr[o.doid].statKind, o.statKind) << o.doid;
        withSource.insert(o.doid);
    }
    // 54 objects that are their own source and 5 with another make 59: the 56 statistics lists and
    // 129, 316 and 446.
    EXPECT_EQ(withSource.size(), 59);
    EXPECT_EQ(objectsWhere([](const _VIEW_ATTR_ &v) { return v.statDO != 0; }), withSource);
    // 36 + 9 from the first table and 4 from the second, where 446 is the one with statKind 0.
    EXPECT_EQ(objectsWhere([](const _VIEW_ATTR_ &v) { return v.statKind != 0; }).size(), 49);
    // Every statistics list has a source.
    for (quint32 i : objectsWhere([](const _VIEW_ATTR_ &v) { return v.viewKind == KP_VK_STAT; }))
        EXPECT_TRUE(withSource.contains(i)) << i;
}

TEST(Modules, RangesAndOrder)
{
    // The position in this table is the module's id, and it does not follow the ranges: 432 to 437
    // stands at 6, before 321 to 382 at 7.
    struct Case { quint32 first, last; const char16_t *name; };
    const Case cases[] = {
        {1, 42, u"员工管理"},     {43, 49, u"客户管理"},    {50, 158, u"工程管理"},
        {159, 188, u"分包管理"},  {189, 279, u"材料管理"},  {280, 320, u"措施费管理"},
        {432, 437, u"售后管理"},  {321, 382, u"财务管理"},  {383, 390, u"供应商管理"},
        {391, 394, u"个人管理"},  {395, 425, u"基本信息"},  {426, 431, u"期初建账"},
        {438, 445, u"数据管理"},
    };
    for (quint32 i = 0; i < KP_MODULE_COUNT; ++i) {
        const _st_kpModule_ &m = g_arrKpModule[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(m.id, i);
        EXPECT_EQ(m.firstDO, cases[i].first);
        EXPECT_EQ(m.lastDO, cases[i].last);
        EXPECT_EQ(m.name, QString::fromUtf16(cases[i].name));
        EXPECT_EQ(m.permitted, 0);
        EXPECT_LE(m.name.size(), 31);
    }
    // The record after the last module closes the table; it bears the next id, 13, with an empty
    // range and name.
    const _st_kpModule_ &end = g_arrKpModule[KP_MODULE_COUNT];
    EXPECT_EQ(end.id, 13u);
    EXPECT_EQ(end.firstDO, 0u);
    EXPECT_EQ(end.lastDO, 0u);
    EXPECT_TRUE(end.name.isEmpty());

    // The ranges cover 1..445 once each, the attendance terminals' 447 stands in 基本信息 after its
    // range; 446 is in no module.
    for (quint32 doid = 1; doid < KP_DO_COUNT; ++doid) {
        // KP_ModuleHasDO adds 0 or 1, so a gap in the ranges gives 0 and an overlap gives 2. It
        // has to count moreDO too, since 447 lies beyond the last range.
        int owners = 0;
        for (quint32 i = 0; i < KP_MODULE_COUNT; ++i)
            owners += KP_ModuleHasDO(g_arrKpModule[i], doid);
        EXPECT_EQ(owners, doid == 446 ? 0 : 1) << doid;
    }
    for (quint32 i = 0; i < KP_MODULE_COUNT; ++i)
        EXPECT_EQ(g_arrKpModule[i].moreDO, i == 10 ? QList<quint32>{447} : QList<quint32>{}) << i;
    // The answer is the module's index or -1, and 0 is a real module, so callers have to test for
    // -1. Index 10 for 447 comes from moreDO; 432 and 321 show that the search must not rely on
    // rising ranges.
    EXPECT_EQ(KP_GetDOModule(g_arrKpModule, KP_MODULE_COUNT, 446), -1);
    EXPECT_EQ(KP_GetDOModule(g_arrKpModule, KP_MODULE_COUNT, 447), 10);
    EXPECT_EQ(KP_GetDOModule(g_arrKpModule, KP_MODULE_COUNT, 432), 6);
    EXPECT_EQ(KP_GetDOModule(g_arrKpModule, KP_MODULE_COUNT, 321), 7);
    EXPECT_EQ(KP_GetDOModule(g_arrKpModule, KP_MODULE_COUNT, 0), -1);

    // Walking modules in order lists after-sales (432-437) before finance (321-382), and the
    // terminals right after the last object of 基本信息.
    QList<quint32> walk;
    for (quint32 i = 0; i < KP_MODULE_COUNT; ++i)
        walk << KP_ModuleDOs(g_arrKpModule[i]);
    // 445 objects from the ranges and 447 from moreDO make 446 entries; the object 446 itself is
    // not in the walk.
    EXPECT_EQ(walk.size(), 446);
    EXPECT_LT(walk.indexOf(437), walk.indexOf(321));
    EXPECT_GT(walk.indexOf(432), walk.indexOf(320));
    // 447 comes after 425, the end of its module's range, and so before 426, where the next module
    // begins.
    EXPECT_EQ(walk.indexOf(447), walk.indexOf(425) + 1);
    // A range from 0 to 0 has to yield nothing; a plain loop from first to last would give the id
    // 0.
    EXPECT_TRUE(KP_ModuleDOs(g_arrKpModule[KP_MODULE_COUNT]).isEmpty());
}

TEST(SpecialAttrs, TableShape)
{
    QSet<quint32> seen;
    int billRecords = 0;
    for (quint32 i = 0; i < KP_SPECIAL_ATTR_COUNT; ++i) {
        const _VIEW_SPECIAL_ATTR_ &r = g_arrViewSpecialAttr[i];
        SCOPED_TRACE(r.doid);
        EXPECT_GT(r.doid, 0u);
        EXPECT_LT(r.doid, KP_DO_COUNT);
        // The lookups below go by doid, not by record, so they speak for this record only when its
        // id occurs once in the table.
        EXPECT_FALSE(seen.contains(r.doid));
        seen.insert(r.doid);
        EXPECT_TRUE(r.attrs.startsWith(u'|'));
        EXPECT_LT(r.attrs.size(), 1024);
        const bool hasPrefix = !GetDOSpecialAttr(g_arrViewSpecialAttr, r.doid, u"billIdPrefix"_s).isEmpty();
        const int len = GetDOSpecialAttr(g_arrViewSpecialAttr, r.doid, u"billIdOrderLen"_s).toInt();
        // billIdPrefix and billIdOrderLen come together or not at all. toInt gives 0 for the empty
        // text of a missing key, so a missing length and a length of 0 are both caught.
        EXPECT_EQ(hasPrefix, len > 0);
        billRecords += hasPrefix;
    }
    EXPECT_EQ(seen.size(), 96);
    EXPECT_EQ(billRecords, 82);
    EXPECT_EQ(g_arrViewSpecialAttr[KP_SPECIAL_ATTR_COUNT].doid, 0u);
    EXPECT_TRUE(g_arrViewSpecialAttr[KP_SPECIAL_ATTR_COUNT].attrs.isEmpty());
}

TEST(SpecialAttrs, Lookups)
{
    // Values are compared to the last character: impCalc of 19 keeps its closing semicolon, and
    // AL_Ext_Cdtn of 256 keeps its leading blank. An equals sign inside a value, as in
    // isSettle='是', does not end it.
    struct Case { quint32 doid; const char *key; const char16_t *value; };
    const Case cases[] = {
        {3, "billIdPrefix", u"YG-"},
        {3, "billIdOrderLen", u"5"},
        {19, "billIdPrefix", u"ZBGZ-%Y%m-"},
        {19, "impForm", u"notNull(payType)=isSettle='是';notNull(accountId)=payType<>'现金'"},
        {19, "impCalc", u"slryAmount=sum(staffSalaryDet.paySlry);"},
        {50, "billIdPrefix", u"GC-"},
        {50, "billIdOrderLen", u"4"},
        // The last pair without a closing "|" runs to the end of the text.
        {234, "impCalc", u"totalAmount=sum(finishedDeliveryDet.amount)"},
        {303, "impCalc", u"totalAmount=sum(RISurchargeDet.surchargeAmt)"},
        {303, "billIdPrefix", u"CLZR-%y%m%d-"},
        {112, "NoAddDelButton", u"true"},
        {112, "impForm", u"settleAmt=cumlPrgAmt+debtAmt+claimAmt"},
        {256, "AL_Ext_Cdtn", u" and isInvt='是'"},
        {256, "impCalc", u"preInPrice=realAmt/realQtty"},
        {399, "PyHelpCodeFN", u"mtPYHCode"},
        {356, "impForm", u"totalAmount=repayValue+interest;notNull(payType)=repayValue<>0;"
                         u"notNull(accountId)=payType<>'现金';totalAmount=repayValue+interest"},
        {289, "impCalc", u"debtTtlAmt=sum(mesuSbltSettleDet.debtAmt);contTtlAmt=sum(mesuSbltSettleDet.contAmt);"
                         u"settleTtlAmt=sum(mesuSbltSettleDet.settleAmt);cumlTtlPrgAmt=sum(mesuSbltSettleDet.cumlPrgAmt);"},
        {431, "impForm", u"actCost=laborCost+mtrlFee+subletCost+mtrlProcess+measureCost+manageFee+otherCost+taxFee;"
                         u"laborCost=soLbCost+slLbCost"},
        // A word inside a value is no key; keys are case-sensitive.
        {218, "amount", u""},
        {218, "price", u""},
        {218, "impForm", u"amount=price*quantity"},
        {3, "billidprefix", u""},
        {3, "BillIdPrefix", u""},
        // An object without a record has no values.
        {2, "billIdPrefix", u""},
        {2, "billIdOrderLen", u""},
        {0, "billIdPrefix", u""},
        {999, "billIdPrefix", u""},
    };
    // An empty answer stands for a missing key and for a missing record alike: 2 has no record, 0
    // is the id of the closing record, and 999 lies beyond the catalogue.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.doid) + " " + c.key);
        EXPECT_EQ(GetDOSpecialAttr(g_arrViewSpecialAttr, c.doid, QString::fromLatin1(c.key)),
                  QString::fromUtf16(c.value));
    }
    // Keys the framework asks for that no record sets.
    for (const char *key : {"defaultNotPrint", "defaultPrint", "AICfgPre", "printTitleAlign", "printOrderColTitle"})
        for (quint32 i = 1; i < KP_DO_COUNT; ++i)
            EXPECT_TRUE(GetDOSpecialAttr(g_arrViewSpecialAttr, i, QString::fromLatin1(key)).isEmpty()) << key << i;
}

TEST(SpecialAttrs, ImportFormulasNameOwnDetails)
{
    // A sum() names a detail table of the bill itself.
    QRegularExpression sumRe(QStringLiteral("sum\\((\\w+)\\."));
    int sums = 0;
    for (quint32 i = 0; i < KP_SPECIAL_ATTR_COUNT; ++i) {
        const quint32 doid = g_arrViewSpecialAttr[i].doid;
        const QString calc = GetDOSpecialAttr(g_arrViewSpecialAttr, doid, u"impCalc"_s)
                           + GetDOSpecialAttr(g_arrViewSpecialAttr, doid, u"impForm"_s);
        // Steps through the matches of one text, so the four sums of 289 are checked one by one.
        // From sum(staffSalaryDet.paySlry) of 19 the group captures staffSalaryDet, which has to
        // be the doName of 20 or 22.
        for (auto it = sumRe.globalMatch(calc); it.hasNext();) {
            const QString table = it.next().captured(1);
            bool found = false;
            for (quint32 d : details(doid))
                found = found || g_arrViewAttr[d].doName == table;
            EXPECT_TRUE(found) << doid << " " << table.toStdString();
            ++sums;
        }
    }
    // Keeps the test from passing merely because the pattern matched nothing.
    EXPECT_GT(sums, 40);
}

TEST(Hookers, OnePerHookedObject)
{
    static const char *const expected =
        "3 CDHStaff; 8 CDHStaffSlryDq; 9 CDHProjStaffDq; 11 CDHStaffAttCfg; 12 CDHStaffAtt; "
        "13 CDHStaffAtt; 17 CDHSlryAdjust; 18 CDHRewarAndPunish; 19 CDHStaffSalary; "
        "20 CDHStaffSalaryDet; 22 CDHSlryAllocatDet; 24 CDHProjStaffSlry; 25 CDHProjStaffSlryDet; "
        "31 CDHWorkerDaySalary; 32 CDHWorkerDaySalaryDet; 35 CDHWorkLoad; 36 CDHPayWorker; 37 CDHDeductWorker; "
        "43 CDHCustomer; 45 CDHCustConsul; 50 CDHProject; 51 CDHProjPartDet; 52 CDHProjPartDetDq; "
        "54 CDHProjPsnList; 56 CDHProjPsnListDetDq; 58 CDHProjPsnListDetDq; 62 CDHProjMtrlInfo; "
        "64 CDHProjMtrlInfoDetDq; 68 CDHCostPlanCfg; 69 CDHMtrlCostPlan; 72 CDHMtrlCostPlanChg; "
        "73 CDHMCPChgDet; 75 CDHLbCostPlan; 76 CDHLbCostPlanDet; 77 CDHLbCostPlanDetDq; "
        "78 CDHSlCostPlan; 79 CDHSlCostPlanDet; 80 CDHSlCostPlanDetDq; 81 CDHProcessCostPlan; "
        "82 CDHProcessCostPlanDet; 83 CDHProcessCostPlanDetDq; 84 CDHMeasureCostPlan; "
        "85 CDHMSCostPlanDet; 86 CDHMeasureCostPlanDetDq; 88 CDHManageCostPlan; "
        "90 CDHManageCostPlanDetDq; 93 CDHProjCont; 94 CDHProjContDet; 95 CDHProjContDetDq; "
        "96 CDHProjContDetDq; 98 CDHProjContChg; 99 CDHProjContChgDet; 100 CDHProjContChgDetDq; "
        "102 CDHProjClaim; 103 CDHProjClaimDet; 107 CDHProjPrg; 108 CDHProjPrgDet; "
        "109 CDHProjPrgDetDq; 111 CDHProjSettle; 112 CDHProjSettleDet; 142 CDHProjMtrlTypeStat; "
        "143 CDHProjMtrlTypeDetStat; 144 CDHProjMtrlIdStat; 145 CDHProjMtrlNameStat; "
        "159 CDHSubcontractor; 161 CDHSubletContSubProjDetDq; 162 CDHSubletCont; "
        "163 CDHSubletContSubProjDet; 164 CDHSubletContSubProjDetDq; "
        "167 CDHSubletContSubProjDetDq; 168 CDHSubletContChg; 169 CDHSubletContChgDet; "
        "170 CDHSubletContChgDetDq; 173 CDHSubletContSubProjDetDq; 174 CDHSubletClaim; "
        "175 CDHSubletClaimDet; 179 CDHSubletPrg; 180 CDHSubletPrgDet; 181 CDHSubletPrgDetDq; "
        "183 CDHSubletSettle; 184 CDHSubletSettleDet; 189 CDHMtrlManageCfg; 191 CDHFrwdPrcasList; "
        "192 CDHFrwdPrcasListDet; 193 CDHFrwdPrcasListDetDq; 194 CDHFrwdPrcasList; "
        "195 CDHFrwdPrcasListDet; 196 CDHFrwdPrcasListDetDq; 197 CDHFrwdPrcasList; "
        "198 CDHFrwdPrcasListDet; 199 CDHFrwdPrcasListDetDq; 200 CDHFrwdPrcasList; "
        "201 CDHFrwdPrcasListDet; 202 CDHFrwdPrcasListDetDq; 203 CDHFrwdPrcasList; "
        "204 CDHFrwdPrcasListDet; 205 CDHFrwdPrcasListDetDq; 206 CDHFrwdPrcasList; "
        "207 CDHFrwdPrcasListDet; 208 CDHFrwdPrcasListDetDq; 209 CDHFrwdPrcasList; "
        "210 CDHFrwdPrcasListDet; 211 CDHFrwdPrcasListDetDq; 214 CDHMtrlPurchasePlan; "
        "215 CDHMtrlPurPlanDet; 217 CDHMtrlPurCont; 218 CDHMtrlPurContDet; 221 CDHMtrlInstock; "
        "222 CDHMtrlInstockDet; 225 CDHMtrlProcessCont; 226 CDHProcessSubProjDet; "
        "230 CDHOrgMtrlDelivery; 231 CDHOrgMtrlDeliveryDet; 234 CDHFinishedDelivery; "
        "235 CDHFinishedDeliveryDet; 243 CDHMtrlMove; 244 CDHMtrlMoveDet; 246 CDHMtrlConsume; "
        "247 CDHMtrlConsumeDet; 249 CDHMtrlReturnInStock; 250 CDHMtrlReturnInStockDet; "
        "252 CDHMtrlLoss; 253 CDHMtrlLossDet; 255 CDHMtrlInvt; 261 CDHMtrlRefund; "
        "262 CDHMtrlRefundDet; 269 CDHMtrlStockByIdStat; 270 CDHStockByIdStat; "
        "272 CDHMtrlStockByNameStat; 273 CDHStockByNameStat; 275 CDHMtrlStockByTypeStat; "
        "276 CDHStockByTypeStat; 281 CDHMsuSubletCont; 282 CDHMsuSubletContDet; "
        "285 CDHMsuSubletPrg; 286 CDHMsuSubletPrgDet; 289 CDHMesuSbltSettle; "
        "290 CDHMesuSbltSettleDet; 295 CDHRIContract; 303 CDHMtrlRentIn; 304 CDHMtrlRentInDet; "
        "308 CDHRIReturn; 309 CDHRIReturnDet; 311 CDHRIReturnDet1; 315 CDHRIStopBill; "
        "321 CDHPayOut; 322 CDHPayOutDet1; 324 CDHPayOutDet; 334 CDHDebtRelief; 335 CDHPayIn; "
        "343 CDHOtherPayOut; 344 CDHOtherPayOutDet; 346 CDHTaxFee; 355 CDHLend; 356 CDHRepay; "
        "361 CDHCollection; 362 CDHDeposit; 365 CDHVirement; 366 CDHBalanceAdjust; "
        "370 CDHSoStageCash; 374 CDHSoStageDep; 383 CDHProvider; 396 CDHWorkGroup; "
        "397 CDHQuotaInfo; 399 CDHMaterialType; 402 CDHMtrlInfo; 403 CDHRentMtrlInfo; "
        "404 CDHDmRentMtrlInfo; 411 CDHBusOrg; 412 CDHAcnTitleType; 417 CDHSysInfo; "
        "426 CDHMtrlInitStock; 427 CDHInitSPI; 428 CDHInitSPO; 429 CDHInitCash; "
        "430 CDHInitDeposit; 434 CDHMainteRecord; "
        ;
    QMap<quint32, QString> want;
    for (const QString &e : QString::fromLatin1(expected).split(u';', Qt::SkipEmptyParts)) {
        const QStringList p = e.trimmed().split(u' ');
        // The text ends in a semicolon and a blank. The blank is not empty, so SkipEmptyParts lets
        // it through; trimmed, it has one part instead of two and is passed over here.
        if (p.size() != 2)
            continue;
        want.insert(p[0].toUInt(), p[1]);
    }
    ASSERT_EQ(want.size(), 177);
    EXPECT_EQ(KP_HOOKED_DO_COUNT, 177u);

    QSet<CKpDOHooker *> objects;
    QSet<QString> classes;
    // Runs up to KP_DO_COUNT itself, so both empty end records are checked for having no hooker.
    for (quint32 i = 0; i <= KP_DO_COUNT; ++i) {
        CKpDOHooker *h = g_arrViewAttr[i].hooker;
        if (!want.contains(i)) {
            // The framework's own hookers (418, 419, 423, 446) come with the hand-over.
            EXPECT_EQ(h, nullptr) << i;
            continue;
        }
        ASSERT_NE(h, nullptr) << i;
        EXPECT_EQ(h->GetRuntimeClass(), want.value(i)) << i;
        objects.insert(h);
        classes.insert(h->GetRuntimeClass());
    }
    EXPECT_EQ(objects.size(), 177);
    // 24 fewer than the objects, because some classes serve several ids: the three
    // CDHFrwdPrcasList classes 7 each (18 extra), CDHSubletContSubProjDetDq 4 (3 extra), and
    // CDHStaffAtt, CDHProjPsnListDetDq and CDHProjContDetDq 2 each (3 extra).
    EXPECT_EQ(classes.size(), 153);
}

TEST(Hookers, SharedClassesKeepSeparateObjects)
{
    // The four sub-project lookups each keep their own state.
    const quint32 dq[] = {161, 164, 167, 173};
    for (quint32 i : dq)
        ASSERT_NE(dynamic_cast<CDHSubletContSubProjDetDq *>(g_arrViewAttr[i].hooker), nullptr) << i;
    // A row id set through 161 would show up in the others if they shared an object or kept the id
    // in a static member.
    g_arrViewAttr[161].hooker->SetRowID(u"R-1"_s);
    for (quint32 i : {164u, 167u, 173u})
        EXPECT_TRUE(g_arrViewAttr[i].hooker->m_strRowID.isEmpty()) << i;
    // The hookers are global and outlive this test, so the row id is put back to empty for the
    // tests that follow.
    g_arrViewAttr[161].hooker->SetRowID(QString());

    // 12 and 13 have the same class, so class names could not tell one shared object from two; the
    // pointers do.
    EXPECT_NE(g_arrViewAttr[12].hooker, g_arrViewAttr[13].hooker);
    EXPECT_NE(dynamic_cast<CDHStaffAtt *>(g_arrViewAttr[12].hooker), nullptr);
    EXPECT_NE(dynamic_cast<CDHStaffAtt *>(g_arrViewAttr[13].hooker), nullptr);

    // The take-off lists differ only by their kind.
    for (quint32 kind : {191u, 194u, 197u, 200u, 203u, 206u, 209u}) {
        auto *h = dynamic_cast<CDHFrwdPrcasList *>(g_arrViewAttr[kind].hooker);
        ASSERT_NE(h, nullptr) << kind;
        // The seven lists share one class, so m_nKind is what tells a hooker which list it serves;
        // it equals the object id.
        EXPECT_EQ(h->m_nKind, int(kind));
    }

    // The program's system-information hooker is a framework one.
    EXPECT_NE(dynamic_cast<CSysInfoHooker *>(g_arrViewAttr[417].hooker), nullptr);

    // The project salary bill holds its own head-office salary rules.
    auto *proj = dynamic_cast<CDHProjStaffSlry *>(g_arrViewAttr[24].hooker);
    ASSERT_NE(proj, nullptr);
    // m_dhStaffSalary is a member object of the project hooker, of the same class as the hooker of
    // 19. The cast gives both pointers one type for the comparison; if they were equal, state set
    // for one bill would reach the other.
    EXPECT_NE(static_cast<CKpDOHooker *>(&proj->m_dhStaffSalary), g_arrViewAttr[19].hooker);
    EXPECT_EQ(proj->m_dhStaffSalary.GetRuntimeClass(), u"CDHStaffSalary");
}

TEST(Hookers, BuiltOnce)
{
    // The hookers have to be built before this test starts: with before null, the call would
    // create one and the comparison would fail. A second call must keep the objects, or pointers
    // taken earlier would no longer match the catalogue.
    CKpDOHooker *before = g_arrViewAttr[3].hooker;
    KpConstructHookers();
    EXPECT_EQ(g_arrViewAttr[3].hooker, before);
}
