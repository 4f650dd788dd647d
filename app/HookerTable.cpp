// The hookers of the catalogue: one object per hooked data object, built in increasing
// data-object order before the application object exists.
#include "app/Catalogue.h"

#include "app/finance/DHBaseData.h"
#include "app/finance/DHFinanceBills.h"
#include "app/finance/DHInitBalance.h"
#include "app/finance/DHSalary.h"
#include "app/finance/DHStaff.h"
#include "app/finance/DHStageStat.h"
#include "app/finance/DHWorker.h"
#include "app/material/DHMeasureSublet.h"
#include "app/material/DHProcess.h"
#include "app/material/DHPurchase.h"
#include "app/material/DHRent.h"
#include "app/material/DHStockBills.h"
#include "app/material/DHStockStat.h"
#include "app/material/DHSublet.h"
#include "app/material/DHTakeOff.h"
#include "app/project/DHCostPlan.h"
#include "app/project/DHCustomer.h"
#include "app/project/DHProjCont.h"
#include "app/project/DHProjMtrlStat.h"
#include "app/project/DHProjPart.h"
#include "app/project/DHProject.h"

namespace {
// The unnamed parameter is not used. It is there so that this template has the same signature as
// makeKind and either can stand in a row's create pointer. T needs a constructor without arguments
// and must derive from CKpDOHooker.
template<class T>
CKpDOHooker *make(quint32)
{
    // The new object is held only by the g_arrViewAttr slot that receives it; the application's
    // destructor hands that array to KP_DeleteDOHookers when m_bFreeHookers is set. Rows that name
    // the same class still get separate objects: 12 and 13 each create their own CDHStaffAtt.
    return new T;
}

// Classes that serve several kinds take the data object's own number as the kind.
template<class T>
CKpDOHooker *makeKind(quint32 doid)
{
    // The argument lets one class tell its objects apart: row 191 creates CDHFrwdPrcasList(191)
    // and row 194 creates CDHFrwdPrcasList(194). A class whose constructor takes no int belongs
    // with make instead.
    return new T(int(doid));
}

// A row stores a function address instead of an object, so the table is constant data and no
// hooker constructor runs until KpConstructHookers walks it. Keep the rows in increasing order,
// since the order of the rows is the order of construction. A number may appear once only: a
// second row for it would overwrite the first pointer and leave that object without an owner.
struct HookerRow
{
    // Serves both as the index into g_arrViewAttr and as the argument of create. Nothing checks it
    // at run time, so it must not exceed KP_DO_COUNT, the highest slot that the application's
    // destructor counts.
    quint32 doid;
    // Points to an instance of make or makeKind. It must not be null, because the loop calls it
    // without a test.
    CKpDOHooker *(*create)(quint32 doid);
};

// clang-format off
const HookerRow s_hookers[] = {
    {  3, make<CDHStaff>},
    {  8, make<CDHStaffSlryDq>},
    {  9, make<CDHProjStaffDq>},
    { 11, make<CDHStaffAttCfg>},
    { 12, make<CDHStaffAtt>},
    { 13, make<CDHStaffAtt>},
    { 17, make<CDHSlryAdjust>},
    { 18, make<CDHRewarAndPunish>},
    { 19, make<CDHStaffSalary>},
    { 20, make<CDHStaffSalaryDet>},
    { 22, make<CDHSlryAllocatDet>},
    { 24, make<CDHProjStaffSlry>},
    { 25, make<CDHProjStaffSlryDet>},
    { 31, make<CDHWorkerDaySalary>},
    { 32, make<CDHWorkerDaySalaryDet>},
    { 35, make<CDHWorkLoad>},
    { 36, make<CDHPayWorker>},
    { 37, make<CDHDeductWorker>},
    { 43, make<CDHCustomer>},
    { 45, make<CDHCustConsul>},
    { 50, make<CDHProject>},
    { 51, make<CDHProjPartDet>},
    { 52, make<CDHProjPartDetDq>},
    { 54, make<CDHProjPsnList>},
    { 56, make<CDHProjPsnListDetDq>},
    { 58, make<CDHProjPsnListDetDq>},
    { 62, make<CDHProjMtrlInfo>},
    { 64, make<CDHProjMtrlInfoDetDq>},
    { 68, make<CDHCostPlanCfg>},
    { 69, make<CDHMtrlCostPlan>},
    { 72, make<CDHMtrlCostPlanChg>},
    { 73, make<CDHMCPChgDet>},
    { 75, make<CDHLbCostPlan>},
    { 76, make<CDHLbCostPlanDet>},
    { 77, make<CDHLbCostPlanDetDq>},
    { 78, make<CDHSlCostPlan>},
    { 79, make<CDHSlCostPlanDet>},
    { 80, make<CDHSlCostPlanDetDq>},
    { 81, make<CDHProcessCostPlan>},
    { 82, make<CDHProcessCostPlanDet>},
    { 83, make<CDHProcessCostPlanDetDq>},
    { 84, make<CDHMeasureCostPlan>},
    { 85, make<CDHMSCostPlanDet>},
    { 86, make<CDHMeasureCostPlanDetDq>},
    { 88, make<CDHManageCostPlan>},
    { 90, make<CDHManageCostPlanDetDq>},
    { 93, make<CDHProjCont>},
    { 94, make<CDHProjContDet>},
    { 95, make<CDHProjContDetDq>},
    { 96, make<CDHProjContDetDq>},
    { 98, make<CDHProjContChg>},
    { 99, make<CDHProjContChgDet>},
    {100, make<CDHProjContChgDetDq>},
    {102, make<CDHProjClaim>},
    {103, make<CDHProjClaimDet>},
    {107, make<CDHProjPrg>},
    {108, make<CDHProjPrgDet>},
    {109, make<CDHProjPrgDetDq>},
    {111, make<CDHProjSettle>},
    {112, make<CDHProjSettleDet>},
    {142, make<CDHProjMtrlTypeStat>},
    {143, make<CDHProjMtrlTypeDetStat>},
    {144, make<CDHProjMtrlIdStat>},
    {145, make<CDHProjMtrlNameStat>},
    {159, make<CDHSubcontractor>},
    {161, make<CDHSubletContSubProjDetDq>},
    {162, make<CDHSubletCont>},
    {163, make<CDHSubletContSubProjDet>},
    {164, make<CDHSubletContSubProjDetDq>},
    {167, make<CDHSubletContSubProjDetDq>},
    {168, make<CDHSubletContChg>},
    {169, make<CDHSubletContChgDet>},
    {170, make<CDHSubletContChgDetDq>},
    {173, make<CDHSubletContSubProjDetDq>},
    {174, make<CDHSubletClaim>},
    {175, make<CDHSubletClaimDet>},
    {179, make<CDHSubletPrg>},
    {180, make<CDHSubletPrgDet>},
    {181, make<CDHSubletPrgDetDq>},
    {183, make<CDHSubletSettle>},
    {184, make<CDHSubletSettleDet>},
    {189, make<CDHMtrlManageCfg>},
    {191, makeKind<CDHFrwdPrcasList>},
    {192, make<CDHFrwdPrcasListDet>},
    {193, make<CDHFrwdPrcasListDetDq>},
    {194, makeKind<CDHFrwdPrcasList>},
    {195, make<CDHFrwdPrcasListDet>},
    {196, make<CDHFrwdPrcasListDetDq>},
    {197, makeKind<CDHFrwdPrcasList>},
    {198, make<CDHFrwdPrcasListDet>},
    {199, make<CDHFrwdPrcasListDetDq>},
    {200, makeKind<CDHFrwdPrcasList>},
    {201, make<CDHFrwdPrcasListDet>},
    {202, make<CDHFrwdPrcasListDetDq>},
    {203, makeKind<CDHFrwdPrcasList>},
    {204, make<CDHFrwdPrcasListDet>},
    {205, make<CDHFrwdPrcasListDetDq>},
    {206, makeKind<CDHFrwdPrcasList>},
    {207, make<CDHFrwdPrcasListDet>},
    {208, make<CDHFrwdPrcasListDetDq>},
    {209, makeKind<CDHFrwdPrcasList>},
    {210, make<CDHFrwdPrcasListDet>},
    {211, make<CDHFrwdPrcasListDetDq>},
    {214, make<CDHMtrlPurchasePlan>},
    {215, make<CDHMtrlPurPlanDet>},
    {217, make<CDHMtrlPurCont>},
    {218, make<CDHMtrlPurContDet>},
    {221, make<CDHMtrlInstock>},
    {222, make<CDHMtrlInstockDet>},
    {225, make<CDHMtrlProcessCont>},
    {226, make<CDHProcessSubProjDet>},
    {230, make<CDHOrgMtrlDelivery>},
    {231, make<CDHOrgMtrlDeliveryDet>},
    {234, make<CDHFinishedDelivery>},
    {235, make<CDHFinishedDeliveryDet>},
    {243, make<CDHMtrlMove>},
    {244, make<CDHMtrlMoveDet>},
    {246, make<CDHMtrlConsume>},
    {247, make<CDHMtrlConsumeDet>},
    {249, make<CDHMtrlReturnInStock>},
    {250, make<CDHMtrlReturnInStockDet>},
    {252, make<CDHMtrlLoss>},
    {253, make<CDHMtrlLossDet>},
    {255, make<CDHMtrlInvt>},
    {261, make<CDHMtrlRefund>},
    {262, make<CDHMtrlRefundDet>},
    {269, make<CDHMtrlStockByIdStat>},
    {270, make<CDHStockByIdStat>},
    {272, make<CDHMtrlStockByNameStat>},
    {273, make<CDHStockByNameStat>},
    {275, make<CDHMtrlStockByTypeStat>},
    {276, make<CDHStockByTypeStat>},
    {281, make<CDHMsuSubletCont>},
    {282, make<CDHMsuSubletContDet>},
    {285, make<CDHMsuSubletPrg>},
    {286, make<CDHMsuSubletPrgDet>},
    {289, make<CDHMesuSbltSettle>},
    {290, make<CDHMesuSbltSettleDet>},
    {295, make<CDHRIContract>},
    {303, make<CDHMtrlRentIn>},
    {304, make<CDHMtrlRentInDet>},
    {308, make<CDHRIReturn>},
    {309, make<CDHRIReturnDet>},
    {311, make<CDHRIReturnDet1>},
    {315, make<CDHRIStopBill>},
    {321, make<CDHPayOut>},
    {322, make<CDHPayOutDet1>},
    {324, make<CDHPayOutDet>},
    {334, make<CDHDebtRelief>},
    {335, make<CDHPayIn>},
    {343, make<CDHOtherPayOut>},
    {344, make<CDHOtherPayOutDet>},
    {346, make<CDHTaxFee>},
    {355, make<CDHLend>},
    {356, make<CDHRepay>},
    {361, make<CDHCollection>},
    {362, make<CDHDeposit>},
    {365, make<CDHVirement>},
    {366, make<CDHBalanceAdjust>},
    {370, make<CDHSoStageCash>},
    {374, make<CDHSoStageDep>},
    {383, make<CDHProvider>},
    {396, make<CDHWorkGroup>},
    {397, make<CDHQuotaInfo>},
    {399, make<CDHMaterialType>},
    {402, make<CDHMtrlInfo>},
    {403, make<CDHRentMtrlInfo>},
    {404, make<CDHDmRentMtrlInfo>},
    {411, make<CDHBusOrg>},
    {412, make<CDHAcnTitleType>},
    {417, make<CDHSysInfo>},
    {426, make<CDHMtrlInitStock>},
    {427, make<CDHInitSPI>},
    {428, make<CDHInitSPO>},
    {429, make<CDHInitCash>},
    {430, make<CDHInitDeposit>},
    {434, make<CDHMainteRecord>},
};
// clang-format on
} // namespace

// Taken from the array itself, so adding or removing a row needs no second edit. It is the number
// of rows and not the highest data-object number: the table ends at 434 but skips numbers such as
// 10 and 14, so the count is smaller. Do not use it as a bound for indexing g_arrViewAttr.
const quint32 KP_HOOKED_DO_COUNT = sizeof(s_hookers) / sizeof(s_hookers[0]);

// Fills the hooker pointer of each data object that has a row and leaves the other slots as they
// are. A data object without a row is therefore no error here; code that reads the slot has to
// reckon with whatever value it held before.
void KpConstructHookers()
{
    // Lives as long as the process and is never set back, so the hookers are built once even if
    // they are deleted later.
    static bool built = false;
    // A second pass would put new objects over the pointers already stored, and the first set
    // could no longer be reached or deleted.
    if (built)
        return;
    // Set before the loop, not after it: if a hooker's constructor led back to this function, the
    // inner call would return at once and not start a second pass.
    built = true;
    // For the row with 50 this amounts to g_arrViewAttr[50].hooker = new CDHProject. Each pointer
    // is stored before the next row is created, so a later constructor can already find the
    // hookers of lower numbers.
    for (const HookerRow &row : s_hookers)
        g_arrViewAttr[row.doid].hooker = row.create(row.doid);
}
