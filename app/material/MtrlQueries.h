// The two stored material queries, v_ps_mtrl (every material movement with its cost-relevant
// quantity) and v_mtrlProjPart (the movements of lines with a project part), for each cost way.
// Each is a union of one select per kind of movement, built from one table of arms; every column
// is cast to one fixed type, so both cost ways give the same columns in the same order.
#pragma once

#include <QString>
#include <QStringList>

class CKpDOHooker;

namespace kpmq {

// "create view v_ps_mtrl as select ... UNION select ..." (verb "view", or "or replace view").
QString psMtrlSql(bool purchaseWay, const QString &verb = QStringLiteral("view"));
QString projPartSql(bool purchaseWay, const QString &verb = QStringLiteral("view"));

// Drops and creates both queries in one transaction of their own, in the order v_ps_mtrl,
// v_mtrlProjPart: a failed statement rolls the drops back, the previous queries stay. On
// PostgreSQL, where other views may use them, a drop is a check that the view exists and the
// create replaces it. createSql gives the statement of each query for a verb. 0 on failure.
int rebuildMtrlQueries(CKpDOHooker *h, bool purchaseWay);
int rebuildMtrlQueries(CKpDOHooker *h, const QString &psCreate, const QString &projPartCreate);

}  // namespace kpmq
