-- views that the posting and control helpers read

-- the day books as their readers see them: each stored row's balance within its day plus the day's
-- opening within its period plus the period's opening (of the book, per account, and of the row's
-- project); a missing opening counts as 0
CREATE VIEW v_cashDayBook AS
select r.cashDayBookId,r.dayBookDate,r.inTime,r.dayBookOrder,r.digest,r.billId,r.debit,r.crebit,r.balance+iif(o.opening is null,0,o.opening)+iif(od.opening is null,0,od.opening) as balance,r.tblName,r.projectId,r.projectName,r.soBalance+iif(s.opening is null,0,s.opening)+iif(sd.opening is null,0,sd.opening) as soBalance from cashDayBookRow r left join dayBookOpening o on o.bookName='v_cashDayBook' and o.accountId='' and o.projectId='' and o.dbPeriod=r.dbPeriod left join dayBookOpening s on s.bookName='v_cashDayBook' and s.accountId='' and s.projectId=r.projectId and s.dbPeriod=r.dbPeriod left join dayBookDayOpening od on od.bookName='v_cashDayBook' and od.accountId='' and od.projectId='' and od.dbPeriod=r.dbPeriod and od.dayBookDate=r.dayBookDate left join dayBookDayOpening sd on sd.bookName='v_cashDayBook' and sd.accountId='' and sd.projectId=r.projectId and sd.dbPeriod=r.dbPeriod and sd.dayBookDate=r.dayBookDate;

CREATE VIEW v_depositDayBook AS
select r.depositDayBookId,r.accountId,r.dayBookDate,r.inTime,r.dayBookOrder,r.digest,r.billId,r.settleMode,r.debit,r.crebit,r.balance+iif(o.opening is null,0,o.opening)+iif(od.opening is null,0,od.opening) as balance,r.tblName,r.projectId,r.projectName,r.soBalance+iif(s.opening is null,0,s.opening)+iif(sd.opening is null,0,sd.opening) as soBalance from depositDayBookRow r left join dayBookOpening o on o.bookName='v_depositDayBook' and o.accountId=r.accountId and o.projectId='' and o.dbPeriod=r.dbPeriod left join dayBookOpening s on s.bookName='v_depositDayBook' and s.accountId=r.accountId and s.projectId=r.projectId and s.dbPeriod=r.dbPeriod left join dayBookDayOpening od on od.bookName='v_depositDayBook' and od.accountId=r.accountId and od.projectId='' and od.dbPeriod=r.dbPeriod and od.dayBookDate=r.dayBookDate left join dayBookDayOpening sd on sd.bookName='v_depositDayBook' and sd.accountId=r.accountId and sd.projectId=r.projectId and sd.dbPeriod=r.dbPeriod and sd.dayBookDate=r.dayBookDate;

CREATE VIEW v_mtrlInfoUnionType AS
select a.materialInfoId,a.materialName,a.spec,a.unit,a.mtrlTypeId,b.MTId,b.materialType,b.MT1,b.MT2,b.MT3 from materialInfo a left join materialType b on a.mtrlTypeId=b.mtrlTypeId;

CREATE VIEW v_mtrlInstockDetail_dq AS
select b.instockDetailId,b.instockId,a.inStockDate,a.projectId,a.projectName,a.subProjectId,a.purContId,a.providerId,a.isAudited,b.stockName,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1,p.PPId,p.PP1,p.PP2,p.PP3,p.PP4,p.PP5 from mtrlInstockDetail b inner join mtrlInstock a on a.instockId=b.instockId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId left join projPartDet p on p.projDetId=b.projDetId;

CREATE VIEW v_mtrlPurContDet_dq AS
select b.mtrlPurContDetId,b.purContId,a.signDate,a.projectId,a.providerId,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,t.MT1 from mtrlPurContDet b inner join mtrlPurCont a on a.purContId=b.purContId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId;

CREATE VIEW v_mtrlPurchasePlanDet_dq AS
select b.mtrlPurchasePlanDetId,b.mtrlPurchaseId,a.declareDate,a.projectId,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.planAmt,b.projDetId,b.consSite,t.MT1 from mtrlPurchasePlanDet b inner join mtrlPurchasePlan a on a.mtrlPurchaseId=b.mtrlPurchaseId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId;

CREATE VIEW v_WJFrwdPrcasListDet_dq AS
select b.mtrlFrwdPrcasListDetId,b.mtrlFrwdPrcasId,a.makeDate,a.projectId,a.projectName,a.exeStatus,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1 from WJFrwdPrcasListDet b inner join WJFrwdPrcasList a on a.mtrlFrwdPrcasId=b.mtrlFrwdPrcasId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId;

CREATE VIEW v_BCFrwdPrcasListDet_dq AS
select b.mtrlFrwdPrcasListDetId,b.mtrlFrwdPrcasId,a.makeDate,a.projectId,a.projectName,a.exeStatus,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1 from BCFrwdPrcasListDet b inner join BCFrwdPrcasList a on a.mtrlFrwdPrcasId=b.mtrlFrwdPrcasId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId;

CREATE VIEW v_XCFrwdPrcasListDet_dq AS
select b.mtrlFrwdPrcasListDetId,b.mtrlFrwdPrcasId,a.makeDate,a.projectId,a.projectName,a.exeStatus,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1 from XCFrwdPrcasListDet b inner join XCFrwdPrcasList a on a.mtrlFrwdPrcasId=b.mtrlFrwdPrcasId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId;

CREATE VIEW v_JLFrwdPrcasListDet_dq AS
select b.mtrlFrwdPrcasListDetId,b.mtrlFrwdPrcasId,a.makeDate,a.projectId,a.projectName,a.exeStatus,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1 from JLFrwdPrcasListDet b inner join JLFrwdPrcasList a on a.mtrlFrwdPrcasId=b.mtrlFrwdPrcasId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId;

CREATE VIEW v_JGFrwdPrcasListDet_dq AS
select b.mtrlFrwdPrcasListDetId,b.mtrlFrwdPrcasId,a.makeDate,a.projectId,a.projectName,a.exeStatus,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1 from JGFrwdPrcasListDet b inner join JGFrwdPrcasList a on a.mtrlFrwdPrcasId=b.mtrlFrwdPrcasId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId;

CREATE VIEW v_FBFrwdPrcasListDet_dq AS
select b.mtrlFrwdPrcasListDetId,b.mtrlFrwdPrcasId,a.makeDate,a.projectId,a.projectName,a.exeStatus,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1 from FBFrwdPrcasListDet b inner join FBFrwdPrcasList a on a.mtrlFrwdPrcasId=b.mtrlFrwdPrcasId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId;

CREATE VIEW v_QTFrwdPrcasListDet_dq AS
select b.mtrlFrwdPrcasListDetId,b.mtrlFrwdPrcasId,a.makeDate,a.projectId,a.projectName,a.exeStatus,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1 from QTFrwdPrcasListDet b inner join QTFrwdPrcasList a on a.mtrlFrwdPrcasId=b.mtrlFrwdPrcasId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId;

-- the take-off lists of the seven kinds, for the purchase plans
CREATE VIEW v_mtrlFrwdPrcasInfo AS
select 'WJFrwdPrcasList' as tblName,'五金件提料单' as listType,mtrlFrwdPrcasId,makeDate,makeDate as declareDate,projectId,projectName,exeStatus from WJFrwdPrcasList union all select 'BCFrwdPrcasList' as tblName,'板材提料单' as listType,mtrlFrwdPrcasId,makeDate,makeDate as declareDate,projectId,projectName,exeStatus from BCFrwdPrcasList union all select 'XCFrwdPrcasList' as tblName,'型材提料单' as listType,mtrlFrwdPrcasId,makeDate,makeDate as declareDate,projectId,projectName,exeStatus from XCFrwdPrcasList union all select 'JLFrwdPrcasList' as tblName,'胶（条）类提料单' as listType,mtrlFrwdPrcasId,makeDate,makeDate as declareDate,projectId,projectName,exeStatus from JLFrwdPrcasList union all select 'JGFrwdPrcasList' as tblName,'加工件提料单' as listType,mtrlFrwdPrcasId,makeDate,makeDate as declareDate,projectId,projectName,exeStatus from JGFrwdPrcasList union all select 'FBFrwdPrcasList' as tblName,'防火，保温材料提料单' as listType,mtrlFrwdPrcasId,makeDate,makeDate as declareDate,projectId,projectName,exeStatus from FBFrwdPrcasList union all select 'QTFrwdPrcasList' as tblName,'其他装修材料提料单' as listType,mtrlFrwdPrcasId,makeDate,makeDate as declareDate,projectId,projectName,exeStatus from QTFrwdPrcasList;

CREATE VIEW v_mtrlFrwdPrcasDetInfo AS
select 'WJFrwdPrcasList' as tblName,b.mtrlFrwdPrcasListDetId,b.mtrlFrwdPrcasId,a.makeDate as declareDate,a.projectId,a.exeStatus,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1 from WJFrwdPrcasListDet b inner join WJFrwdPrcasList a on a.mtrlFrwdPrcasId=b.mtrlFrwdPrcasId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId union all select 'BCFrwdPrcasList' as tblName,b.mtrlFrwdPrcasListDetId,b.mtrlFrwdPrcasId,a.makeDate as declareDate,a.projectId,a.exeStatus,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1 from BCFrwdPrcasListDet b inner join BCFrwdPrcasList a on a.mtrlFrwdPrcasId=b.mtrlFrwdPrcasId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId union all select 'XCFrwdPrcasList' as tblName,b.mtrlFrwdPrcasListDetId,b.mtrlFrwdPrcasId,a.makeDate as declareDate,a.projectId,a.exeStatus,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1 from XCFrwdPrcasListDet b inner join XCFrwdPrcasList a on a.mtrlFrwdPrcasId=b.mtrlFrwdPrcasId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId union all select 'JLFrwdPrcasList' as tblName,b.mtrlFrwdPrcasListDetId,b.mtrlFrwdPrcasId,a.makeDate as declareDate,a.projectId,a.exeStatus,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1 from JLFrwdPrcasListDet b inner join JLFrwdPrcasList a on a.mtrlFrwdPrcasId=b.mtrlFrwdPrcasId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId union all select 'JGFrwdPrcasList' as tblName,b.mtrlFrwdPrcasListDetId,b.mtrlFrwdPrcasId,a.makeDate as declareDate,a.projectId,a.exeStatus,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1 from JGFrwdPrcasListDet b inner join JGFrwdPrcasList a on a.mtrlFrwdPrcasId=b.mtrlFrwdPrcasId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId union all select 'FBFrwdPrcasList' as tblName,b.mtrlFrwdPrcasListDetId,b.mtrlFrwdPrcasId,a.makeDate as declareDate,a.projectId,a.exeStatus,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1 from FBFrwdPrcasListDet b inner join FBFrwdPrcasList a on a.mtrlFrwdPrcasId=b.mtrlFrwdPrcasId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId union all select 'QTFrwdPrcasList' as tblName,b.mtrlFrwdPrcasListDetId,b.mtrlFrwdPrcasId,a.makeDate as declareDate,a.projectId,a.exeStatus,b.materialInfoId,b.materialName,b.spec,b.unit,b.price,b.quantity,b.amount,b.projDetId,b.consSite,t.MT1 from QTFrwdPrcasListDet b inner join QTFrwdPrcasList a on a.mtrlFrwdPrcasId=b.mtrlFrwdPrcasId left join materialInfo tm on b.materialInfoId=tm.materialInfoId left join materialType t on tm.mtrlTypeId=t.mtrlTypeId;


CREATE VIEW v_laborCostPlanDet_dq AS
select b.costPlanDetId,b.laborCPId,a.planDate,a.projectId,a.projectName,a.totalAmount,b.consSite,b.projDetId,b.subProjectId,b.subProjectName,b.subProjType,b.projUnit,b.price,b.quantity,b.amount from laborCostPlanDet b inner join laborCostPlan a on a.laborCPId=b.laborCPId;

CREATE VIEW v_subletCostPlanDet_dq AS
select b.costPlanDetId,b.subletCPId,a.planDate,a.projectId,a.projectName,a.totalAmount,b.consSite,b.projDetId,b.subProjectId,b.subProjectName,b.subProjType,b.projUnit,b.price,b.quantity,b.amount from subletCostPlanDet b inner join subletCostPlan a on a.subletCPId=b.subletCPId;

CREATE VIEW v_measureCostPlanDet_dq AS
select b.costPlanDetId,b.measureCPId,a.planDate,a.projectId,a.projectName,a.totalAmount,b.consSite,b.projDetId,b.subProjectId,b.subProjectName,b.subProjType,b.projUnit,b.price,b.quantity,b.amount from measureCostPlanDet b inner join measureCostPlan a on a.measureCPId=b.measureCPId;

CREATE VIEW v_processCostPlanDet_dq AS
select b.costPlanDetId,b.processCPId,a.planDate,a.projectId,a.projectName,a.totalAmount,b.consSite,b.projDetId,b.subProjectId,b.subProjectName,b.subProjType,b.projUnit,b.price,b.quantity,b.amount from processCostPlanDet b inner join processCostPlan a on a.processCPId=b.processCPId;

CREATE VIEW v_manageCostPlanDet_dq AS
select b.costPlanDetId,b.manageCPId,a.planDate,a.projectId,a.projectName,a.totalAmount,b.subProjectId,b.subProjectName,b.projUnit,b.price,b.quantity,b.amount,b.memo from manageCostPlanDet b inner join manageCostPlan a on a.manageCPId=b.manageCPId;

-- the management-fee items the plans have named, for the plans' picker
CREATE VIEW v_manageSubProjInfo AS
select a.projectId,b.subProjectId,b.subProjectName,max(b.projUnit) as projUnit from manageCostPlanDet b inner join manageCostPlan a on a.manageCPId=b.manageCPId where b.subProjectName is not null group by a.projectId,b.subProjectId,b.subProjectName;

CREATE VIEW v_subletContSubProjDet_dq AS
select b.slCtSubProjDetId,b.subletContId,a.contDate,b.projectId,b.consSite,b.projDetId,b.PPId,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.projUnit,b.quantity,b.contAmt,b.spStatus,a.subletType,a.contType,a.subcontractorId,a.isAudited from subletContSubProjDet b inner join subletCont a on a.subletContId=b.subletContId;

CREATE VIEW v_slCtSubProjChgDet_dq AS
select b.slCtSubProjChgDetId,b.subletContChgId,b.subletContId,c.chgDate,b.projectId,b.consSite,b.projDetId,b.PPId,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.projUnit,b.quantity,b.chgAmt,b.spStatus,a.subletType,a.contType,a.subcontractorId,c.isAudited from slCtSubProjChgDet b inner join subletCont a on a.subletContId=b.subletContId left join subletContChg c on c.subletContChgId=b.subletContChgId;

CREATE VIEW v_subletPrgDet_dq AS
select b.subletPrgDetId,b.subletPrgId,c.subletPrgDate,iif(b.subletContId is null,c.subletContId,b.subletContId) as subletContId,iif(b.projectId is null,c.projectId,b.projectId) as projectId,c.subcontractorId,c.ttlPrgAmt,b.viewDetID,b.consSite,b.projDetId,b.PPId,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.projUnit,b.quantity,b.preCumlPrgQtty,b.prgQtty,b.cumlPrgQtty,b.cumlContQtty,b.preCumlPrgAmt,b.prgAmt,b.cumlPrgAmt,b.cumlContAmt,b.cumlAmtRat,a.subletType,a.contType,c.isAudited from subletPrgDet b left join subletPrg c on c.subletPrgId=b.subletPrgId left join subletCont a on a.subletContId=iif(b.subletContId is null,c.subletContId,b.subletContId);

CREATE VIEW v_subletSettleDet_dq AS
select b.subletSettleDetId,b.subletSettleId,c.slSettleDate,iif(b.subletContId is null,c.subletContId,b.subletContId) as subletContId,iif(b.projectId is null,c.projectId,b.projectId) as projectId,c.subcontractorId,b.consSite,b.projDetId,b.PPId,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.quantity,b.contAmt,b.chgAmt,b.claimAmt,b.settleAmt,b.cumlPrgAmt,b.debtAmt,a.subletType,a.contType,c.isAudited from subletSettleDet b left join subletSettle c on c.subletSettleId=b.subletSettleId left join subletCont a on a.subletContId=iif(b.subletContId is null,c.subletContId,b.subletContId);

CREATE VIEW v_subletClaimDet_dq AS
select b.subletClaimDetId,b.subletClaimId,c.claimDate,c.subletContId,b.projectId,c.subcontractorId,b.consSite,b.projDetId,b.PPId,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.quantity,b.claimAmt,a.subletType,c.claimant,c.isAudited from subletClaimDet b inner join subletClaim c on c.subletClaimId=b.subletClaimId left join subletCont a on a.subletContId=c.subletContId;

CREATE VIEW v_msuSbltCntSubProjDet_dq AS
select b.msuSbltCntSubProjDetId,b.mesuSbltContId,a.contDate,b.projectId,a.providerId,b.consSite,b.projDetId,b.PPId,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.projUnit,b.quantity,b.contAmt,a.subletType,a.contType,a.isSettled,a.isAudited from msuSbltCntSubProjDet b inner join measureSubletCont a on a.mesuSbltContId=b.mesuSbltContId;

CREATE VIEW v_measureSubletPrgDet_dq AS
select b.msuSltPrgDetId,b.measureSubletPrgId,c.msuSltPrgDate,iif(b.mesuSbltContId is null,c.mesuSbltContId,b.mesuSbltContId) as mesuSbltContId,iif(b.projectId is null,c.projectId,b.projectId) as projectId,c.providerId,c.ttlPrgAmt,b.viewDetID,b.consSite,b.projDetId,b.PPId,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.projUnit,b.quantity,b.preCumlPrgAmt,b.prgAmt,b.cumlPrgAmt,b.cumlContAmt,b.cumlAmtRat,a.subletType,a.contType,c.isAudited from measureSubletPrgDet b left join measureSubletPrg c on c.measureSubletPrgId=b.measureSubletPrgId left join measureSubletCont a on a.mesuSbltContId=iif(b.mesuSbltContId is null,c.mesuSbltContId,b.mesuSbltContId);

CREATE VIEW v_mesuSbltSettleDet_dq AS
select b.mesuSbltSettleDetId,b.mesuSbltSettleId,c.mesuSbltSettleDate,iif(b.mesuSbltContId is null,c.mesuSbltContId,b.mesuSbltContId) as mesuSbltContId,iif(b.projectId is null,c.projectId,b.projectId) as projectId,c.providerId,b.consSite,b.projDetId,b.PPId,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.quantity,b.contAmt,b.settleAmt,b.cumlPrgAmt,b.debtAmt,a.subletType,a.contType,c.isAudited from mesuSbltSettleDet b left join mesuSbltSettle c on c.mesuSbltSettleId=b.mesuSbltSettleId left join measureSubletCont a on a.mesuSbltContId=iif(b.mesuSbltContId is null,c.mesuSbltContId,b.mesuSbltContId);

CREATE VIEW v_processSubProjDet_dq AS
select b.processSubProjDetId,b.processContId,a.projectId,b.consSite,b.projDetId,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.quantity,b.amount from processSubProjDet b inner join mtrlProcessCont a on a.processContId=b.processContId;

CREATE VIEW v_orgMtrlDeliveryDet_dq AS
select b.orgMtrlDeliveryDetId,b.orgMtrlDeliveryId,a.deliveryDate,a.projectId,a.projectName,a.subProjectId,a.isAudited,b.orgMaterialInfoId,b.orgMaterialName,b.orgSpec,b.orgUnit,b.stockName,b.price,b.quantity,b.amount,b.projDetId,b.consSite,p.PPId,p.PP1,p.PP2,p.PP3,p.PP4,p.PP5 from orgMtrlDeliveryDet b inner join orgMtrlDelivery a on a.orgMtrlDeliveryId=b.orgMtrlDeliveryId left join projPartDet p on p.projDetId=b.projDetId;

CREATE VIEW v_processOrgMtrlDet_dq AS
select b.processOrgMtrlDetId,b.processContId,a.contDate,a.projectId,a.providerId,b.orgMaterialInfoId,b.orgMaterialName,b.orgSpec,b.orgUnit,b.orgPrice,b.orgQuantity,b.orgAmount,b.memo from processOrgMtrlDet b inner join mtrlProcessCont a on a.processContId=b.processContId;

-- the raw materials of processing: the material master under the raw-material names
CREATE VIEW v_orgMtrlInfo AS
select a.materialInfoId as orgMaterialInfoId,a.materialName as orgMaterialName,a.spec as orgSpec,a.unit as orgUnit,a.preInPrice as price,b.MT1 from materialInfo a left join materialType b on a.mtrlTypeId=b.mtrlTypeId;

-- the processed goods of the processing contracts, for the finished-goods deliveries
CREATE VIEW v_procMtrlInfo AS
select b.processContId,a.projectId,a.providerId,b.subProjectId,b.subProjectName,b.subProjType,b.projDetId,b.PPId,b.consSite,b.price,b.quantity,b.amount from processSubProjDet b inner join mtrlProcessCont a on a.processContId=b.processContId;

CREATE VIEW v_finishedDeliveryDet_dq AS
select b.finisDeliveryDetId,b.finisDeliveryId,a.processContId,a.projectId,b.consSite,b.projDetId,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.quantity,b.amount,a.finisDeliveryDate,a.providerId,a.isAudited from finishedDeliveryDet b inner join finishedDelivery a on a.finisDeliveryId=b.finisDeliveryId;

CREATE VIEW v_subProjInfo AS
select projectId,subProjectId,subProjectName,subProjType from projContDet union select projectId,subProjectId,subProjectName,subProjType from projContChgDet;

-- the sub-projects a claim knows: the contract's, the changes' and the claims' own
CREATE VIEW v_clmSubProjInfo AS
select projectId,subProjectId,subProjectName,subProjType from v_subProjInfo union select projectId,subProjectId,subProjectName,subProjType from projClaimDet;

-- the sub-projects known at each subcontract level: each level adds its own rows to the one before
CREATE VIEW v_slSubProjInfo AS
select projectId,subProjectId,subProjectName,subProjType from v_subProjInfo union select projectId,subProjectId,subProjectName,subProjType from subletContSubProjDet;

CREATE VIEW v_slChgSubProjInfo AS
select projectId,subProjectId,subProjectName,subProjType from v_slSubProjInfo union select projectId,subProjectId,subProjectName,subProjType from slCtSubProjChgDet;

CREATE VIEW v_slClmSubProjInfo AS
select projectId,subProjectId,subProjectName,subProjType from v_slChgSubProjInfo union select projectId,subProjectId,subProjectName,subProjType from subletClaimDet;

CREATE VIEW v_subletContMtrlDet_dq AS
select b.subletContMtrlDetId,b.subletContId,a.contDate,a.projectId,a.subcontractorId,b.materialInfoId,b.materialName,b.spec,b.unit,b.mtrlPrice,b.mtrlQtty,b.mtrlAmt,b.memo,a.subletType,a.contType,a.isAudited from subletContMtrlDet b inner join subletCont a on a.subletContId=b.subletContId;

CREATE VIEW v_slCtMtrlChgDet_dq AS
select b.slCtMtrlChgDetId,b.subletContChgId,c.subletContId,c.chgDate,c.projectId,b.materialInfoId,b.materialName,b.spec,b.unit,b.mtrlPrice,b.mtrlQtty,b.mtrlChgAmt,b.memo,c.subletType,c.contType,c.isAudited from slCtMtrlChgDet b inner join subletContChg c on c.subletContChgId=b.subletContChgId;

CREATE VIEW v_subletType AS
select distinct subletType from subcontractor where subletType is not null;

-- a contract with its subcontractor, its changes' total and the current total (contract and changes)
CREATE VIEW v_subletContInfo AS
select a.subletContId,a.contDate,a.projectId,p.projectName,a.subcontractorId,s.subcontractor,a.subletType,a.contType,a.payCtn,a.payCtnRat,a.contTtlAmt,iif(g.chgTtlAmt is null,0,g.chgTtlAmt) as contChgAmt,iif(a.contTtlAmt is null,0,a.contTtlAmt)+iif(g.chgTtlAmt is null,0,g.chgTtlAmt) as cumlTtlContAmt,a.isSettled,a.isAudited from ((subletCont a left join subcontractor s on s.subcontractorId=a.subcontractorId) left join project p on p.projectId=a.projectId) left join (select subletContId,sum(chgTtlAmt) as chgTtlAmt from subletContChg group by subletContId) g on g.subletContId=a.subletContId;

-- the cash day book by month and by day (statistics 375 and its levels)
CREATE VIEW v_cashMonthStat AS
select Format(dayBookDate,'yyyy-mm') as dbMonth,count(*) as entryCount,sum(debit) as debit,sum(crebit) as crebit,sum(iif(debit is null,0,debit))-sum(iif(crebit is null,0,crebit)) as netAmount from cashDayBookRow group by Format(dayBookDate,'yyyy-mm');

CREATE VIEW v_cashDayStat AS
select dayBookDate,Format(dayBookDate,'yyyy-mm') as dbMonth,count(*) as entryCount,sum(debit) as debit,sum(crebit) as crebit,sum(iif(debit is null,0,debit))-sum(iif(crebit is null,0,crebit)) as netAmount from cashDayBookRow group by dayBookDate;

CREATE VIEW v_mtrlMoveDetail_dq AS
select b.moveDetailId,b.moveId,a.moveDate,a.srcProjId as projectId,a.srcProjId,a.srcProjName,a.srcStockName,a.desProjId,a.desProjName,a.desStockName,a.isAudited,b.materialInfoId,b.materialName,b.spec,b.unit,b.preInPrice,b.quantity,b.amount,a.srcProjDetId,a.srcConsSite,s.PPId as srcPPId,s.PP1 as srcPP1,s.PP2 as srcPP2,s.PP3 as srcPP3,s.PP4 as srcPP4,s.PP5 as srcPP5,a.desProjDetId,a.desConsSite,d.PPId as desPPId,d.PP1 as desPP1,d.PP2 as desPP2,d.PP3 as desPP3,d.PP4 as desPP4,d.PP5 as desPP5 from mtrlMoveDetail b inner join mtrlMove a on a.moveId=b.moveId left join projPartDet s on s.projDetId=a.srcProjDetId left join projPartDet d on d.projDetId=a.desProjDetId;

CREATE VIEW v_mtrlConsumeDetail_dq AS
select b.consumeDetailId,b.consumeId,a.consumeDate,a.projectId,a.projectName,a.subProjectId,a.subcontractor,a.isAudited,b.materialInfoId,b.materialName,b.spec,b.unit,b.stockName,b.preInPrice,b.quantity,b.amount,b.projDetId,b.consSite,p.PPId,p.PP1,p.PP2,p.PP3,p.PP4,p.PP5 from mtrlConsumeDetail b inner join mtrlConsume a on a.consumeId=b.consumeId left join projPartDet p on p.projDetId=b.projDetId;

CREATE VIEW v_mtrlReturnInStockDetail_dq AS
select b.returnInStockDetId,b.returnInstockId,a.mtrlReturnDate,a.projectId,a.projectName,a.subProjectId,a.subcontractor,a.isAudited,b.materialInfoId,b.materialName,b.spec,b.unit,b.stockName,b.preInPrice,b.quantity,b.amount,b.projDetId,b.consSite,p.PPId,p.PP1,p.PP2,p.PP3,p.PP4,p.PP5 from mtrlReturnInstockDetail b inner join mtrlReturnInstock a on a.returnInstockId=b.returnInstockId left join projPartDet p on p.projDetId=b.projDetId;

CREATE VIEW v_mtrlLossDetail_dq AS
select b.lossDetailId,b.lossId,a.lossDate,a.projectId,a.projectName,a.isAudited,b.materialInfoId,b.materialName,b.spec,b.unit,b.stockName,b.preInPrice,b.quantity,b.amount,b.projDetId,b.consSite,p.PPId,p.PP1,p.PP2,p.PP3,p.PP4,p.PP5 from mtrlLossDetail b inner join mtrlLoss a on a.lossId=b.lossId left join projPartDet p on p.projDetId=b.projDetId;

CREATE VIEW v_mtrlRefundDetail_dq AS
select b.refundDetailId,b.refundId,a.refundDate,a.projectId,a.projectName,a.subProjectId,a.providerId,a.purContId,a.isAudited,b.materialInfoId,b.materialName,b.spec,b.unit,b.stockName,b.price,b.quantity,b.amount,b.projDetId,b.consSite,p.PPId,p.PP1,p.PP2,p.PP3,p.PP4,p.PP5 from mtrlRefundDetail b inner join mtrlRefund a on a.refundId=b.refundId left join projPartDet p on p.projDetId=b.projDetId;

CREATE VIEW v_mtrlBill_full AS
select a.mtrlBillId,a.tblName,a.stockDate,a.billType,a.billId,a.projectId,a.stockName,a.materialInfoId,a.materialname as materialName,a.spec,a.unit,a.price,a.inQtty,a.inQtty*a.price as inAmt,a.outQtty,a.outQtty*a.price as outAmt,a.addQtty,a.addQtty*a.price as addAmt,t.MT1,t.MT2,t.MT3,t.materialType from v_mtrlBill a left join materialInfo m on a.materialInfoId=m.materialInfoId left join materialType t on m.mtrlTypeId=t.mtrlTypeId;

CREATE VIEW v_projForMoveSrc AS
select projectId as srcProjId,projectName as srcProjName,projAddr,alStaffName from project;

CREATE VIEW v_projForMoveDes AS
select projectId as desProjId,projectName as desProjName,projAddr,alStaffName from project;

CREATE VIEW v_subPrjForMoveSrc AS
select projectId as srcProjId,subProjectId as srcSubProjectId,subProjectName,subProjType from v_subProjInfo;

CREATE VIEW v_subPrjForMoveDes AS
select projectId as desProjId,subProjectId as desSubProjectId,subProjectName,subProjType from v_subProjInfo;

CREATE VIEW v_srcPPDet_dq AS
select projDetId as srcProjDetId,projectId as srcProjId,iif(PP1 is null,'',PP1) & iif(PP2 is null or PP2='','','/' & PP2 & iif(PP3 is null or PP3='','','/' & PP3 & iif(PP4 is null or PP4='','','/' & PP4 & iif(PP5 is null or PP5='','','/' & PP5)))) as srcConsSite,PP1,PP2,PP3,PP4,PP5 from projPartDet;

CREATE VIEW v_desPPDet_dq AS
select projDetId as desProjDetId,projectId as desProjId,iif(PP1 is null,'',PP1) & iif(PP2 is null or PP2='','','/' & PP2 & iif(PP3 is null or PP3='','','/' & PP3 & iif(PP4 is null or PP4='','','/' & PP4 & iif(PP5 is null or PP5='','','/' & PP5)))) as desConsSite,PP1,PP2,PP3,PP4,PP5 from projPartDet;

-- the purchase contracts, for the stock-in bills
CREATE VIEW v_mtrlPurCont AS
select a.purContId,a.signDate,a.projectId,a.projectName,a.providerId,a.provider,a.mtrlPurchaseId,a.contAmount,a.payCtnRat,a.exeStatus from mtrlPurCont a;

CREATE VIEW v_mtrlStockInvtDet_dq AS
select b.invtDetId,b.invtId,a.invtDate,a.projectId,a.projectName,a.stockName,a.isAudited,b.materialInfoId,b.materialName,b.spec,b.unit,b.preInPrice,b.realQtty,b.realAmt,b.actQtty,b.actAmt,b.PLQtty,b.PLAmt from mtrlStockInvtDet b inner join mtrlStockInvt a on a.invtId=b.invtId;

-- the stocktaking statistics: each stocktaking with its lines' totals; per stocktaking and material
-- type; each line with its type (a material without a type under the empty type)
CREATE VIEW v_stockInvtBill AS
select b.invtDetId,b.invtId,a.invtDate,a.projectId,a.projectName,a.stockName,a.isAudited,iif(t.MT1 is null,'',t.MT1) as MT1,b.materialInfoId,b.materialName,b.spec,b.unit,b.preInPrice,b.realQtty,b.realAmt,b.actQtty,b.actAmt,b.PLQtty,b.PLAmt from mtrlStockInvtDet b inner join mtrlStockInvt a on a.invtId=b.invtId left join v_mtrlInfoUnionType t on t.materialInfoId=b.materialInfoId;

CREATE VIEW v_stockInvtByType AS
select invtId,MT1,max(invtDate) as invtDate,max(projectId) as projectId,max(projectName) as projectName,max(stockName) as stockName,count(*) as mtrlCount,sum(realAmt) as realAmt,sum(actAmt) as actAmt,sum(PLAmt) as PLAmt,sum(iif(PLAmt>0,PLAmt,0)) as gainAmt,sum(iif(PLAmt<0,0-PLAmt,0)) as lossAmt from v_stockInvtBill group by invtId,MT1;

CREATE VIEW v_mtrlStockInvt AS
select a.invtId,a.invtDate,a.projectId,a.projectName,a.stockName,a.isAudited,iif(d.mtrlCount is null,0,d.mtrlCount) as mtrlCount,d.realTtlAmt,d.actTtlAmt,d.PLTtlAmt,d.gainAmt,d.lossAmt from mtrlStockInvt a left join (select invtId,count(*) as mtrlCount,sum(realAmt) as realTtlAmt,sum(actAmt) as actTtlAmt,sum(PLAmt) as PLTtlAmt,sum(iif(PLAmt>0,PLAmt,0)) as gainAmt,sum(iif(PLAmt<0,0-PLAmt,0)) as lossAmt from mtrlStockInvtDet group by invtId) d on d.invtId=a.invtId;

-- the material cost plans' and their changes' lines with their bill
CREATE VIEW v_mtrlCostPlanDet_dq AS
select b.mtrlCostPlanDetId,b.mtrlCPId,a.planDate,a.projectId,a.projectName,a.totalAmount,a.isAudited,b.ctrlType,b.subProjectId,b.subProjectName,b.materialInfoId,b.materialName,b.materialType,b.spec,b.unit,b.price,b.quantity,b.amount from mtrlCostPlanDet b inner join mtrlCostPlan a on a.mtrlCPId=b.mtrlCPId;

CREATE VIEW v_mtrlCostPlanChgDet_dq AS
select b.CPChgDetId,b.mtrlCPChgId,a.planChgDate,a.projectId,a.projectName,a.totalAmount,a.isAudited,b.ctrlType,b.subProjectId,b.subProjectName,b.materialInfoId,b.materialName,b.materialType,b.spec,b.unit,b.price,b.quantity,b.amount from mtrlCostPlanChgDet b inner join mtrlCostPlanChg a on a.mtrlCPChgId=b.mtrlCPChgId;
