// Hookers: construction parts of a project.
#pragma once

#include "core/base/KpDOHooker.h"

class CDHProjPartDet : public CKpDOHooker
{
public:
    int TrgInsteadIns(int *ok) override;
    int TrgInsteadUpd(int *ok) override;
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }
    int TrgCancelFinishAudit() override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;

    // The tables that keep a copy of a part's id and site text, in the order they are rewritten
    // ("srcMtrlMove" and "desMtrlMove" are the two sides of mtrlMove).
    static const QStringList &PartCopyTables();

private:
    // Numbers the row's levels and writes it (update: the stored row); 1 done, 0 refused or failed.
    int NumberAndWrite(bool update);
    int ProjectKey(QString &key);

    QString m_strPPId;   // the part id built by the last TrgInsteadUpd
};

class CDHProjPartDetDq : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};
