// The take-off lists' purchase control and their lines' material lookup.
#include "app/material/DHTakeOff.h"

#include "app/BillRules.h"
#include "app/Catalogue.h"
#include "app/PostingCommon.h"

using namespace kppost;

// Runs on update as well, through TrgForUpd. The date and project come from the stored head row,
// so that row must be readable under m_strRowID by then; m_nKind + 2 must also be a valid index of
// g_arrViewAttr.
int CDHFrwdPrcasList::TrgForIns()
{
    // the kind's head table, and its line view two objects further on
    const QString head = g_arrViewAttr[m_nKind].doName, lines = g_arrViewAttr[m_nKind + 2].doName;
    QList<QStringList> found;
    if (!kpbill::readRows(QStringLiteral("select makeDate,projectId from %1 where mtrlFrwdPrcasId='%2'").arg(head, q(m_strRowID)), &found))
        return 0;
    // A failed read gave 0 above; a missing head row gives 1 and skips the purchase control.
    if (found.isEmpty())
        return 1;
    return kpbill::purchaseControl(this, 1, found[0][0], found[0][1], QString(), lines, QStringLiteral("mtrlFrwdPrcasId"), m_strRowID);
}

// Returns 1 with a table name appended to out, or 0 with out untouched.
int CDHFrwdPrcasListDet::CommonProc(const QString &cmd, QStringList &in, QStringList &out)
{
    if (cmd != KpHookCmd::ctmFKInfo || in.isEmpty())
        return 0;
    static const QStringList materialFields = {QStringLiteral("materialInfoId"), QStringLiteral("materialName"), QStringLiteral("spec"),
                                               QStringLiteral("unit")};
    if (!materialFields.contains(in.first()))
        return 0;
    QString from;
    if (first(QStringLiteral("select mrpMtrlFrom from mtrlManageCfg"), &from) < 0)
        return 0;
    from = from.trimmed();
    // A blank setting counts as the material master; with a different source, such as a plan, the
    // result is 0.
    if (!from.isEmpty() && from != QStringLiteral("材料信息"))
        return 0;
    out << QStringLiteral("materialInfo");
    return 1;
}

// The answer depends on the command alone, not on the record or its state.
int CDHFrwdPrcasListDetDq::CommonProc(const QString &cmd, QStringList &, QStringList &)
{
    return cmd == KpHookCmd::canDelDQRec ? 1 : 0;
}
