// The application folder and database of a page test: the built field definitions copied into the
// folder, a copy of the template system database, the run log and the global agent connected.
#pragma once
#include "core/data/DataAgent.h"
#include "core/data/Diagnose.h"
#include "core/base/KpCoreServices.h"
#include "core/data/KpGlobals.h"
#include "core/forms/PageText.h"
#include "tests/common/PageTest.h"
#include "tests/common/TestDb.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace kp::test {

// Empty text on success, else what failed. Sets g_strAppPath to `appPath` and the single-workstation
// database settings.
inline QString OpenPageTestDb(const QString &appPath, const QString &dbName, std::unique_ptr<CDiagnose> &log,
                              std::unique_ptr<CDataAgent> &agent)
{
    QDir dir(appPath);
    dir.mkpath(QStringLiteral("datadefine"));
    const QString dd = qEnvironmentVariable("KP_BINARY_DIR") + QStringLiteral("/appdata/datadefine");
    for (const QString &f : QDir(dd).entryList(QDir::Files))
        if (!QFile::copy(dd + u'/' + f, dir.filePath(QStringLiteral("datadefine/") + f)))
            return QStringLiteral("cannot copy ") + f;
    dir.mkpath(QStringLiteral("data"));
    g_strAppPath = appPath;
    g_nDbKind = 0;
    g_nRunMode = 0;
    g_stDbEnv = _stDbEnv();
    g_stDbEnv.strProductVer = QStringLiteral("2.5.0.0");
    TestDb *db = nullptr;
    const QString failed = TestDb::PrepareTemplateDb(false, dbName, {}, db);
    if (!failed.isEmpty())
        return failed;
    log = std::make_unique<CDiagnose>(appPath);
    g_pDiagnose = log.get();
    agent = std::make_unique<CDataAgent>();
    g_pDataAgent = agent.get();
    return agent->Connect() ? QString() : QStringLiteral("the agent does not connect");
}

// The agent and the log gone, the database settings back to their defaults.
inline void ClosePageTestDb(std::unique_ptr<CDiagnose> &log, std::unique_ptr<CDataAgent> &agent)
{
    g_pDataAgent = nullptr;
    agent.reset();
    g_pDiagnose = nullptr;
    log.reset();
    g_stDbEnv = _stDbEnv();
}

// A page test of the form views: the program's page texts (style sheet, common scripts) built once
// for the suite, as at start-up.
class FormPageTest : public PageTest
{
protected:
    static void SetUpTestSuite()
    {
        PageTest::SetUpTestSuite();
        KP_InstallPageTextServices();
        if (KP_Services().buildPageTexts)
            KP_Services().buildPageTexts();
    }
};

} // namespace kp::test
