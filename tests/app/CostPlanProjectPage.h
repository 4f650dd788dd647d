// The cost plans' frame page tests: project P1 "东区工程" with its cost-plan summary row, in the
// user's scope while the test runs (what was chosen before restored after it), and the statistics
// view template.
#pragma once

#include "core/shell/SOInfo.h"
#include "tests/app/FramePageTest.h"

namespace kp::test {

class CostPlanProjectPage : public FramePageTest
{
protected:
    // After SetUpFrame: P1, its summary row GCCBJH-00001 (contract amount 10000) with the figures
    // `columns` of `values`, then the statements `more`.
    void SetUpProject(const QString &columns, const QString &values, const QString &more = QString())
    {
        UseStatView();
        run(QStringLiteral("insert into project (projectId, projectName, operator) values ('P1', '东区工程', '系统管理员');"
                           "insert into projCostPlan (projCPId, projectId, projectName, contTtlAmt, %1) "
                           "values ('GCCBJH-00001', 'P1', '东区工程', 10000, %2);")
                .arg(columns, values)
            + more);
        // the user manages P1, whatever a test before left chosen
        SetUserProjects({QStringLiteral("P1"), QStringLiteral("东区工程")});
    }
};

} // namespace kp::test
