// Branch values must be among the branches the user manages.
#include "tests/common/MessageBoxScript.h"
#include "tests/core/forms/fhelp_fixture.h"

#include "core/forms/FKCheck.h"

#include <gtest/gtest.h>

namespace {

using fhelp::F;

// Runs a table of values through CheckInManagedList, reading the refused part back from the last
// argument, then checks the box wording and the two settings under which an unlisted value passes.
TEST(FKCheck, ManagedBranchValues)
{
    fhelp::Catalog cat;
    _st_adbdd_field_ hiddenKey = F("soID");
    hiddenKey.inputCtrl = QStringLiteral("hidden");
    cat.add(5, "so", {F("soID"), F("soName")}, "工程信息");
    cat.add(1, "soBill", {F("id"), F("soID"), F("soName")});
    // Naming soID in the data source ties block 1 to the branches; block 2 has a soID field but is
    // given no such source, so S9 passes there.
    cat.blk(1)->dataSource = QStringLiteral("fn_soBills(soID)");
    cat.add(2, "plain", {F("id"), F("soID")});
    cat.add(3, "hid", {hiddenKey, F("soName")});
    cat.blk(3)->dataSource = QStringLiteral("fn_so(x)");
    cat.env.soDOID = 5;
    // Ids and names alternate: S1 goes with 一, S2 with 二. A soName of S1 is therefore refused
    // although the list contains that text.
    g_arrSOSelList = {QStringLiteral("S1"), QStringLiteral("一"), QStringLiteral("S2"), QStringLiteral("二")};
    struct Case { quint32 doid; const char *field, *value; int multi, ok; const char *bad; };
    const Case cases[] = {
        {5, "soID", "S1", 0, 1, ""},
        {5, "soID", "S3", 0, 0, "S3"},
        {5, "soID", "s1", 0, 0, "s1"},        // case counts
        {5, "soName", "二", 0, 1, ""},
        {5, "soName", "S1", 0, 0, "S1"},      // a name is compared with the names
        {1, "soID", "S1,S2", 1, 1, ""},
        {1, "soID", "S1,S9,S8", 1, 0, "S9"},  // the first part outside the list
        {1, "soID", "", 0, 1, ""},
        {1, "id", "S9", 0, 1, ""},            // not a branch field
        {2, "soID", "S9", 0, 1, ""},          // not bound to the branches
        {3, "soID", "S9", 0, 1, ""},          // a hidden branch key is not checked
        {3, "soName", "三", 0, 0, "三"},
    };
    for (const Case &c : cases) {
        // Starts as x so that an accepted value has to clear it, not merely leave it alone.
        QString bad = QStringLiteral("x");
        EXPECT_EQ(CheckInManagedList(cat.fld(c.doid, c.field), c.doid, QString::fromUtf8(c.value), c.multi, 1, &bad), c.ok)
            << c.doid << c.field << c.value;
        EXPECT_EQ(bad, QString::fromUtf8(c.bad)) << c.doid << c.field << c.value;
    }
    {
        // Called without the last two arguments, the check shows its refusal in a box, so an
        // answer must be queued first.
        kp::test::MessageBoxScript box;
        box.answer(IDOK);
        EXPECT_EQ(CheckInManagedList(cat.fld(5, "soName"), 5, QStringLiteral("三"), 0), 0);
        EXPECT_EQ(box.last().text, QStringLiteral("“三”不在当前要管理的【工程信息】列表中，不能使用！"));
    }
    cat.env.singleSO = 1;
    EXPECT_EQ(CheckInManagedList(cat.fld(5, "soID"), 5, QStringLiteral("S9"), 0), 1);
    // Reset so that the next pass can only come from g_nUserDOID.
    cat.env.singleSO = 0;
    g_nUserDOID = 5;
    EXPECT_EQ(CheckInManagedList(cat.fld(5, "soID"), 5, QStringLiteral("S9"), 0), 1);
}

}  // namespace
