// The framework's hooker on the user and role data objects: the rights tree of their pages,
// the rights rows, the users' role lists and the protection of the last user manager.
#pragma once

#include "core/base/KpDOHooker.h"

#include <QHash>

// One entry of the rights table: name, bit, caption.
struct _stKpRightDef
{
    const char16_t *name;
    quint32 bit;
    const char16_t *caption;
};
const QList<_stKpRightDef> &KP_RightsTable();

class CKpUserHooker : public CKpDOHooker
{
public:
    explicit CKpUserHooker(int userMode) : m_bUserMode(userMode) {}

    int IsAddRsFieldIdx(_st_adbdd_field_ *field) override;
    int GetFNTdHtml(QString &html, _st_adbdd_field_ *field, QString &value, QString &span1, QString &span2,
                    int input, int readOnly) override;
    int GetFVTdHtml(QString &html, _st_adbdd_field_ *field, QString &value, QString &span1, QString &span2,
                    int input, int readOnly) override;
    int ProcInsert(QString &columns, QString &values, _st_adbdd_field_ *field, QStringList &statements) override;
    int ProcUpdate(QString &setPart, QString &value, _st_adbdd_field_ *field, QStringList &statements) override;
    int ProcQryCdtnField(QString &cond, QString &value, _st_adbdd_field_ *field, quint32 doid) override;
    int VerifyDel() override;
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int TrgForUpd() override;
    int TrgForDel() override;
    int ProvideInpPrint() override { return 0; }
    int ProvideMdfyPrint() override { return 0; }

    int m_bUserMode;                    // 1 serves the users, 0 the roles
    QString m_strModName;               // module box being drawn
    QHash<QString, QString> m_mapRights; // data object -> rights of the record on the modify page
    int m_nCurrRights = 0;
    int m_nModDOCount = 0;
    int m_nUnSelCount = 0;
    int m_nCurrDO = 0;

private:
    QString keyName() const;
    QString keyValue();
    int rightsStatements(_st_adbdd_field_ *field, QStringList &statements);
    // Whether anybody can still manage users: directly, or through the roles users hold.
    // -1 when a query failed.
    int anyManager(const QString &exceptUser, const QString &exceptRole);
    int carryRoleName(const QString &oldName, const QString &newName);
};
