// The service tables as the program builds them: every slot is filled, or named below as provided
// by a part still to come. A part that lands takes its slots off the list; the list only shrinks.
#include "core/base/KpCoreServices.h"
#include "core/base/KpHookerServices.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Checks that the two global service tables hold a callable in every slot once the program's
// installer has run. Slot lists pair each member's name with a test of whether it is set, and
// checkTable walks a list against a live table and a map of slots still expected to be empty. The
// fixture swaps freshly installed tables in for each test and puts the earlier ones back. A second
// test breaks a copy of one table on purpose to prove that checkTable reports it.
template <class Table>
struct Slot
{
    const char *name;
    // Works on whatever table it is handed, so the same list can judge the live table or an
    // altered copy.
    std::function<bool(const Table &)> filled;
};

// The member name serves as both the printed text and the access, so the two cannot drift apart,
// and a slot removed from the table stops this file compiling.
#define KP_SLOT(T, x) Slot<T>{#x, [](const T &t) { return bool(t.x); }}
#define CORE(x) KP_SLOT(KpCoreServices, x)
#define HOOK(x) KP_SLOT(KpHookerServices, x)

// 57 entries, so the size check expects the table to be as large as 57 function objects; a 58th
// member makes it fail until it is listed here. List each slot once, since a duplicate would make
// up for a missing one in that count.
const std::vector<Slot<KpCoreServices>> kCoreSlots = {
    CORE(checkDatabase), CORE(ensureDOLoaded), CORE(loadSysInfo), CORE(buildPageTexts),
    CORE(loginDialog), CORE(loginServerLogout), CORE(loginServerConnected), CORE(loginServerHeartbeat),
    CORE(silentRelogin), CORE(reloadLoginConfig), CORE(savedServerAddress), CORE(startConfigTool),
    CORE(forcedUpdate),
    CORE(startSmsSender), CORE(stopSmsSender), CORE(smsSenderStopped), CORE(startScReader),
    CORE(loadScKeyAndStart), CORE(loadPhoneCallCfg), CORE(openPhoneBox), CORE(loadNavPage),
    CORE(loadTopBarPage), CORE(topBarEquipDisabled), CORE(topBarSCReaderState),
    CORE(writeUserLog), CORE(enqueueSms),
    CORE(closeCardReader), CORE(closePhoneBox), CORE(readCard), CORE(phoneCalled),
    CORE(showDueReminders), CORE(timedReminder), CORE(scheduleBackup), CORE(scheduledBackup),
    CORE(exitBackup), CORE(backupDialog),
    CORE(createTopBar), CORE(createNavBar), CORE(navBarScript), CORE(navBarToggle),
    CORE(navLastCommand), CORE(navNodeCondition), CORE(navNodeTarget),
    CORE(psnlCfg), CORE(smsDialog), CORE(dataBackup), CORE(dataRestore), CORE(dataInit), CORE(feedback),
    CORE(modCfg), CORE(modCfgForDO), CORE(updateDialog), CORE(dayTips), CORE(phoneCallCfg), CORE(remindCfg),
    CORE(checkZkemRegistered), CORE(onlineAtt),
};

const std::vector<Slot<KpHookerServices>> kHookerSlots = {
    HOOK(loadUserRights), HOOK(loadIdInfo), HOOK(updateProductName), HOOK(setPhoneRecFolder),
    HOOK(commonPageJs), HOOK(viewQueryCondition), HOOK(fpRegDialog), HOOK(printFieldItems), HOOK(loadStatLevelList), HOOK(fkPicker), HOOK(advPrintCfg),
    HOOK(getPrinterCfg), HOOK(getPrinterDevice), HOOK(pickDate), HOOK(smsDialog), HOOK(msgTemplateDialog),
    HOOK(formalIdForJet), HOOK(setNavNodeDisCdtn), HOOK(setLNBElementStyle), HOOK(videoCapture),
};

// Provided by a later part: slot -> the part's subject.
const QHash<QString, QString> kLaterCore = {
    // none left
};

const QHash<QString, QString> kLaterHooker = {
    // none left
};

// Uses EXPECT throughout, so one run reports every faulty slot instead of stopping at the first.
template <class Table>
void checkTable(const char *table, const Table &t, const std::vector<Slot<Table>> &list,
                const QHash<QString, QString> &later)
{
    // Every slot of the table is listed above (the slots are functions of one size).
    EXPECT_EQ(sizeof(Table), list.size() * sizeof(std::function<void()>))
        << table << ": a slot was added or removed; list it above";
    QSet<QString> names;
    for (const Slot<Table> &s : list) {
        const QString name = QString::fromLatin1(s.name);
        names.insert(name);
        const bool isLater = later.contains(name);
        // The two states must be opposites: a filled slot may not be in the later list, and an
        // empty one must be.
        if (s.filled(t))
            EXPECT_FALSE(isLater) << table << "." << s.name << " is registered now: take it off the list of later parts";
        else
            EXPECT_TRUE(isLater) << table << "." << s.name
                                 << " is empty in the program: register its provider, or list the later part that provides it";
    }
    // Guards the later list itself: a misspelt or outdated key would match no slot in the loop
    // above and go unnoticed.
    for (auto it = later.cbegin(); it != later.cend(); ++it) {
        EXPECT_TRUE(names.contains(it.key())) << table << ": the list names a slot that does not exist: " << qPrintable(it.key());
        EXPECT_FALSE(it.value().isEmpty()) << qPrintable(it.key());
    }
}

class ServiceTables : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both tables are shared by the whole process, so they are copied before being replaced
        // and TearDown can undo the change for other tests.
        savedCore = KP_Services();
        savedHooker = KP_HookerServices();
        // As the program's start-up does: from empty tables, every part's installer.
        KP_Services() = KpCoreServices();
        // Without the reset, a slot filled by an earlier test would pass even if no installer
        // provides it.
        KP_HookerServices() = KpHookerServices();
        KP_InstallServices();
    }
    void TearDown() override
    {
        KP_Services() = savedCore;
        KP_HookerServices() = savedHooker;
    }
    KpCoreServices savedCore;
    KpHookerServices savedHooker;
};

} // namespace

TEST_F(ServiceTables, EverySlotIsFilledOrProvidedByALaterPart)
{
    checkTable("KP_Services()", KP_Services(), kCoreSlots, kLaterCore);
    checkTable("KP_HookerServices()", KP_HookerServices(), kHookerSlots, kLaterHooker);
}

// The check itself: an empty slot that is not listed fails, and so does a listed slot that is filled.
TEST_F(ServiceTables, TheCheckCatchesBothFaults)
{
    // A copy, so the faults planted below never reach the live table.
    KpCoreServices t = KP_Services();
    QHash<QString, QString> later = kLaterCore;
    later.insert(QStringLiteral("readCard"), QStringLiteral("a part to come"));
    t.loginDialog = nullptr;                          // empty, not listed
    t.readCard = [](quint32) {};                      // filled, listed
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter rec(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS,
                                                        &failures);
        // The reporter holds back failures only inside this block; the checks after it report
        // normally again.
        checkTable("KP_Services()", t, kCoreSlots, later);
    }
    // Exactly two: loginDialog is empty but unlisted, readCard is filled but listed. The planted
    // entry has a real slot name and a subject, so the loop over the later list adds no third.
    ASSERT_EQ(failures.size(), 2);
    const std::string all = std::string(failures.GetTestPartResult(0).message()) + failures.GetTestPartResult(1).message();
    EXPECT_NE(all.find("loginDialog is empty"), std::string::npos) << all;
    EXPECT_NE(all.find("readCard is registered"), std::string::npos) << all;
}
