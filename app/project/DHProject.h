// Hookers: projects, project staff lists and material limits.
#pragma once

#include "core/base/KpDOHooker.h"

// The row's key comes from the inherited m_strRowID and edited values from the page controls.
// TrgForIns and TrgForFinishAudit both end in CreateCostPlanRow, which itself decides whether the
// row is written yet.
class CDHProject : public CKpDOHooker
{
public:
    int VerifyIns() override;
    int VerifyUpd() override;
    int VerifyDel() override;
    int TrgForIns() override;
    int TrgForFinishAudit() override;
    int TrgCancelFinishAudit() override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
    // The update page shows the same explanation as the input page.
    int SetBillUpdFoot(_st_dhAddInfoParam *param) override { return SetBillInpFoot(param); }
    int CtmInit() override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;

private:
    // The project's cost-plan summary row and its approval record (at save, or when the approval ends).
    int CreateCostPlanRow(const QString &projectId, const QString &projectName);
};

// AddBtnBeforeDefBtn offers the bulk message button and CallCtmID carries it out; they are tied by
// the button id alone.
class CDHProjPsnList : public CKpDOHooker
{
public:
    int AddBtnBeforeDefBtn(const QString &button, const QString &page, quint32 &id, QString &image,
                           QString &text) override;
    void CallCtmID(QWidget *view, quint32 id) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
    using CKpDOHooker::AddBtnBeforeDefBtn;
};

// Answers 1 to canDelDQRec and 0 to any other command.
class CDHProjPsnListDetDq : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

// Shares one foot text between input and update, and allows canAppendDTRec.
class CDHProjMtrlInfo : public CKpDOHooker
{
public:
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
    int SetBillUpdFoot(_st_dhAddInfoParam *param) override { return SetBillInpFoot(param); }
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};

// Answers 1 to canDelDQRec only.
class CDHProjMtrlInfoDetDq : public CKpDOHooker
{
public:
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;
};
