// What the benchmarks share: a fresh system database from the template in a temporary application
// folder, and a catalogue table cleared to single-table records.
#pragma once

#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "platform/sys/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

struct KpBenchTemplateDb
{
    QTemporaryDir app;
    std::unique_ptr<CDataAgent> agent;
    bool ok = false;
    KpBenchTemplateDb()
    {
        QDir(app.path()).mkpath(QStringLiteral("data"));
        g_strAppPath = app.path();
        g_nDbKind = 0;
        g_nRunMode = 0;
        g_stDbEnv = _stDbEnv();
        g_stDbEnv.strProductVer = QStringLiteral("2.5.0.0");
        const QString tpl = QCoreApplication::applicationDirPath() + QStringLiteral("/../appdata/data/template/decoration.db");
        const QString target = kp::sys::AppPaths::nativePath(CDataAgent::SystemDbFile());
        ok = QFile::copy(tpl, target);
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        agent = std::make_unique<CDataAgent>();
        g_pDataAgent = agent.get();
        ok = ok && agent->Connect();
    }
    ~KpBenchTemplateDb() { g_pDataAgent = nullptr; }
};

inline void KpBenchClearViewAttrs(_VIEW_ATTR_ *va, int count)
{
    for (int i = 0; i < count; ++i) {
        _VIEW_ATTR_ &v = va[i];
        v = _VIEW_ATTR_{};
        for (auto &d : v.detailDO)
            d = 0;
        v.viewKind = KP_VK_SINGLE;
        v.flags = KP_DOF_RECORD;
        v.granted = v.controlled = 0;
        v.statDO = v.statKind = 0;
        v.hooker = nullptr;
    }
}
