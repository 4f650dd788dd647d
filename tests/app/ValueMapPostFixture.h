// Value-map rule tests on the catalogue's database: a hooker bound to a map of form values, records
// inserted from such maps, and the framework's transaction ended by the rule's result.
#pragma once
#include "tests/app/PostFixture.h"

#include <QHash>

using Values = QHash<QString, QString>;

class ValueMapPostTest : public CataloguePostTest
{
protected:
    static void bind(CKpDOHooker &h, Values *v)
    {
        h.m_bUseValMap = 1;
        h.m_pValMap = v;
        h.m_strMsg.clear();
        h.m_bInAudit = 0;
    }
    static QString literal(const QString &v) { return v.isEmpty() ? QStringLiteral("null") : u'\'' + QString(v).replace(u'\'', QStringLiteral("''")) + u'\''; }
    // An insert of the map's non-empty values.
    static QString insertSql(const QString &table, const Values &v)
    {
        QStringList cols, vals;
        for (auto it = v.begin(); it != v.end(); ++it)
            if (!it.value().isEmpty()) {
                cols << it.key();
                vals << literal(it.value());
            }
        return QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(u','), vals.join(u','));
    }
    // Commits on success, else rolls back; the result passed on.
    int finish(int ok)
    {
        EXPECT_TRUE(ok ? agent->CommitTrans() : agent->RollbackTrans());
        return ok;
    }
};
