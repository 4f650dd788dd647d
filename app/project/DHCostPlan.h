// Hookers: cost plans and their changes.
#pragma once

#include "app/BillRules.h"
#include "app/KpMoney.h"
#include "core/base/KpDOHooker.h"

// The material cost plan: its lines into the planned-material register and its total as the
// summary's material component.
class CDHMtrlCostPlan : public CKpPostingHead
{
public:
    int IsUpdRO() override;
    int VerifyIns() override { return 1; }
    int VerifyDel() override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int SetBillUpdHead(_st_dhAddInfoParam *param) override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
};

// A change of the material cost plan: its line differences added to the register and the summary.
class CDHMtrlCostPlanChg : public CKpPostingHead
{
public:
    int IsUpdRO() override;
    int VerifyIns() override;
    int VerifyDel() override;
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int SetBillUpdHead(_st_dhAddInfoParam *param) override;
    int SetBillInpFoot(_st_dhAddInfoParam *param) override;
};

// A change's lines: reverting one (updated) or all (deleted) in the register.
class CDHMCPChgDet : public CKpDOHooker
{
public:
    int TrgInsteadUpd(int *ok) override;
    int TrgInsteadDel(int *ok) override;
};

// The five plan families of the project's cost-plan summary (labour, subcontracting, processing,
// measures, management): what their tables and summary column are called.
struct KpCostPlanFamily
{
    quint32 planDO;         // the plan's data object (approval gate)
    const char *table;      // plan table
    const char *keyCol;     // its key
    const char *lineTable;  // detail table
    const char *rowsView;   // detail-query view
    const char *component;  // the summary's column of the family
    bool direct;            // the component counts in PBDirectCost
    bool rowsGated;         // the detail-query deletion waits for the plan's approval
};

enum class KpCostPlanKind { Labour, Sublet, Process, Measure, Manage };
const KpCostPlanFamily &KP_CostPlanFamily(KpCostPlanKind kind);

// A plan: its total into the summary when saved or approved, out again when deleted, modified or
// its approval withdrawn.
class CKpCostPlanHead : public CKpPostingHead
{
public:
    explicit CKpCostPlanHead(KpCostPlanKind kind) : m_family(KP_CostPlanFamily(kind)) {}
    int TrgInsteadDel(int *ok) override;
    int TrgForIns() override;
    int TrgForAppendDTRec() override { return TrgForIns(); }
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;

    const KpCostPlanFamily &family() const { return m_family; }

private:
    // The plan's total and project: -1 failed, 0 no plan, 1 read.
    int ReadPlan(KpMoney *total, QString *projectId);
    const KpCostPlanFamily &m_family;
};

// A plan line: the construction site of its project part.
class CKpCostPlanLine : public CKpDOHooker
{
public:
    explicit CKpCostPlanLine(KpCostPlanKind kind) : m_family(KP_CostPlanFamily(kind)) {}
    int TrgForIns() override;
    int TrgForUpd() override { return TrgForIns(); }

private:
    const KpCostPlanFamily &m_family;
};

// The plan lines' query: one line deleted lowers its plan's total and the summary at once.
class CKpCostPlanRowsDq : public CKpDOHooker
{
public:
    explicit CKpCostPlanRowsDq(KpCostPlanKind kind) : m_family(KP_CostPlanFamily(kind)) {}
    int TrgInsteadDel(int *ok) override;
    int CommonProc(const QString &cmd, QStringList &in, QStringList &out) override;

private:
    const KpCostPlanFamily &m_family;
};

class CDHLbCostPlan : public CKpCostPlanHead
{
public:
    CDHLbCostPlan() : CKpCostPlanHead(KpCostPlanKind::Labour) {}
};

class CDHLbCostPlanDet : public CKpCostPlanLine
{
public:
    CDHLbCostPlanDet() : CKpCostPlanLine(KpCostPlanKind::Labour) {}
};

class CDHLbCostPlanDetDq : public CKpCostPlanRowsDq
{
public:
    CDHLbCostPlanDetDq() : CKpCostPlanRowsDq(KpCostPlanKind::Labour) {}
};

class CDHSlCostPlan : public CKpCostPlanHead
{
public:
    CDHSlCostPlan() : CKpCostPlanHead(KpCostPlanKind::Sublet) {}
};

class CDHSlCostPlanDet : public CKpCostPlanLine
{
public:
    CDHSlCostPlanDet() : CKpCostPlanLine(KpCostPlanKind::Sublet) {}
};

class CDHSlCostPlanDetDq : public CKpCostPlanRowsDq
{
public:
    CDHSlCostPlanDetDq() : CKpCostPlanRowsDq(KpCostPlanKind::Sublet) {}
};

class CDHProcessCostPlan : public CKpCostPlanHead
{
public:
    CDHProcessCostPlan() : CKpCostPlanHead(KpCostPlanKind::Process) {}
};

class CDHProcessCostPlanDet : public CKpCostPlanLine
{
public:
    CDHProcessCostPlanDet() : CKpCostPlanLine(KpCostPlanKind::Process) {}
};

class CDHProcessCostPlanDetDq : public CKpCostPlanRowsDq
{
public:
    CDHProcessCostPlanDetDq() : CKpCostPlanRowsDq(KpCostPlanKind::Process) {}
};

class CDHMeasureCostPlan : public CKpCostPlanHead
{
public:
    CDHMeasureCostPlan() : CKpCostPlanHead(KpCostPlanKind::Measure) {}
};

class CDHMSCostPlanDet : public CKpCostPlanLine
{
public:
    CDHMSCostPlanDet() : CKpCostPlanLine(KpCostPlanKind::Measure) {}
};

class CDHMeasureCostPlanDetDq : public CKpCostPlanRowsDq
{
public:
    CDHMeasureCostPlanDetDq() : CKpCostPlanRowsDq(KpCostPlanKind::Measure) {}
};

class CDHManageCostPlan : public CKpCostPlanHead
{
public:
    CDHManageCostPlan() : CKpCostPlanHead(KpCostPlanKind::Manage) {}
};

class CDHManageCostPlanDetDq : public CKpCostPlanRowsDq
{
public:
    CDHManageCostPlanDetDq() : CKpCostPlanRowsDq(KpCostPlanKind::Manage) {}
};
