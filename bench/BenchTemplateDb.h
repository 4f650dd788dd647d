// What the benchmarks share: a fresh system database from the template in a temporary application
// folder, and a catalogue table cleared to single-table records.
#pragma once

#include "bench/BenchFixtures.h"
#include "core/base/KpCatalog.h"
#include "core/data/DataAgent.h"
#include "core/data/KpGlobals.h"
#include "platform/sys/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

struct KpBenchTemplateDb : KpBenchDbFile
{
    bool ok = false;
    KpBenchTemplateDb() { ok = open(); }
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
