-- detail rows of the rent-out bills as the rent ledger reads them

CREATE VIEW v_mtrlRODet_dq AS
select a.ROId,a.roContractId,a.RODate,b.mtrlRODetId,b.materialInfoId,b.materialName,b.spec,b.outPiece,b.outQtty from mtrlRODet b inner join mtrlRO a on a.ROId=b.ROId;

CREATE VIEW v_ROReturnDet_dq AS
select a.ROReturnId,a.roContractId,a.ROReturnDate,b.ROReturnDetId,b.materialInfoId,b.materialName,b.spec,b.inPiece,b.inQtty from ROReturnDet b inner join ROReturn a on a.ROReturnId=b.ROReturnId;

CREATE VIEW v_RORSolatiumDet_dq AS
select a.ROReturnId,a.roContractId,a.ROReturnDate,b.RORSolatiumDetId,b.dmMtrlId,b.dmMtrlName,b.dmMtrlSpec,b.dmPiece,b.dmQtty,b.isLost from RORSolatiumDet b inner join ROReturn a on a.ROReturnId=b.ROReturnId;

-- detail rows of the rent-in and return bills with their bill's contract and date, and the material's
-- rent price unit
CREATE VIEW v_mtrlRentInDet_dq AS
select b.rentInDetId,b.rentInId,a.riContractId,a.rentInDate,a.projectId,a.projectName,a.providerId,b.materialInfoId,b.materialName,b.spec,b.unit,b.stockName,b.inPiece,b.qRate,b.inQtty,m.rentPriceUnit from mtrlRentInDet b inner join mtrlRentIn a on a.rentInId=b.rentInId left join materialInfo m on b.materialInfoId=m.materialInfoId;

CREATE VIEW v_RIReturnDet_dq AS
select b.RIReturnDetId,b.RIReturnId,a.riContractId,a.RIReturnDate,a.projectId,a.providerId,b.materialInfoId,b.materialName,b.spec,b.unit,b.stockName,b.outPiece,b.qRate,b.outQtty,m.rentPriceUnit from RIReturnDet b inner join RIReturn a on a.RIReturnId=b.RIReturnId left join materialInfo m on b.materialInfoId=m.materialInfoId;

CREATE VIEW v_RIRSolatiumDet_dq AS
select b.RIRSolatiumDetId,b.RIReturnId,a.riContractId,a.RIReturnDate,b.solatiumId,b.solatiumName,b.dmMtrlId,b.dmMtrlName,b.dmMtrlSpec,b.dmPiece,b.dmQRate,b.dmQtty,b.solatiumPrice,b.solatiumUnit,b.solatiumAmt,b.isLost from RIRSolatiumDet b inner join RIReturn a on a.RIReturnId=b.RIReturnId;

-- the contract's price lists with their contract
CREATE VIEW v_RIPriceDet_dq AS
select b.RIPriceDetId,b.riContractId,a.signDate,a.projectId,a.projectName,a.providerId,a.provider,b.materialName,b.rentPriceUnit,b.rentPrice,b.planQtty,b.riPriceMemo from RIPriceDet b inner join riContract a on a.riContractId=b.riContractId;

CREATE VIEW v_RISolPriceDet_dq AS
select b.RISolPriceDetId,b.riContractId,a.signDate,a.projectId,a.projectName,a.providerId,a.provider,b.solatiumId,b.solatiumName,b.dmMtrlId,b.dmMtrlName,b.dmMtrlSpec,b.dmQRate,b.solatiumUnit,b.solatiumPrice,b.solPriceMemo from RISolPriceDet b inner join riContract a on a.riContractId=b.riContractId;

CREATE VIEW v_RISurPriceDet_dq AS
select b.RISurPriceDetId,b.riContractId,a.signDate,a.projectId,a.projectName,a.providerId,a.provider,b.surchargeId,b.surchargeName,b.surchargeUnit,b.surchargePrice,b.surPriceMemo from RISurPriceDet b inner join riContract a on a.riContractId=b.riContractId;

-- the contracts as the rent bills pick them
CREATE VIEW v_riContractInfo AS
select riContractId,signDate,projectId,projectName,providerId,provider,dayCountType,foregift,isEnd from riContract;

-- the surcharges of the rent-in and return bills with their bill's contract and date
CREATE VIEW v_RISurchargeDet_dq AS
select b.RISurchargeDetId,b.rentInId,a.riContractId,a.rentInDate,a.projectId,a.projectName,a.providerId,b.surchargeId,b.surchargeName,b.surchargePrice,b.surchargeQtty,b.surchargeUnit,b.surchargeAmt from RISurchargeDet b inner join mtrlRentIn a on a.rentInId=b.rentInId;

CREATE VIEW v_RentInSurchargeDet_dq AS
select b.RISurchargeDetId,b.rentInId as RentInId,a.riContractId,a.rentInDate as RentInDate,b.surchargeId,b.surchargeName,b.surchargePrice,b.surchargeQtty,b.surchargeUnit,b.surchargeAmt from RISurchargeDet b inner join mtrlRentIn a on a.rentInId=b.rentInId;

CREATE VIEW v_RIRSurchargeDet_dq AS
select b.RIRSurchargeDetId,b.RIReturnId,a.riContractId,a.RIReturnDate,a.projectId,a.providerId,b.surchargeId,b.surchargeName,b.surchargePrice,b.surchargeQtty,b.surchargeUnit,b.surchargeAmt from RIRSurchargeDet b inner join RIReturn a on a.RIReturnId=b.RIReturnId;

-- the rent statistics: every rent-in, return and settlement with its project, month, quantities and
-- amount; per project and month; per project
CREATE VIEW v_mtrlRIBill AS
select a.projectId,a.projectName,Format(a.rentInDate,'yyyy-mm') as statMonth,'mtrlRentIn' as tblName,'材料租入' as billType,a.rentInId as billId,a.rentInDate as billDate,a.riContractId,c.provider,d.rentInQtty,0 as returnQtty,0 as lostQtty,a.totalAmount as surchargeAmount,0 as solatiumAmount,0 as settleAmount from mtrlRentIn a left join riContract c on c.riContractId=a.riContractId left join (select rentInId,sum(inQtty) as rentInQtty from mtrlRentInDet group by rentInId) d on d.rentInId=a.rentInId
union all
select a.projectId,a.projectName,Format(a.RIReturnDate,'yyyy-mm') as statMonth,'RIReturn' as tblName,'材料还租' as billType,a.RIReturnId as billId,a.RIReturnDate as billDate,a.riContractId,c.provider,0 as rentInQtty,d.returnQtty,s.lostQtty,u.surchargeAmount,s.solatiumAmount,0 as settleAmount from RIReturn a left join riContract c on c.riContractId=a.riContractId left join (select RIReturnId,sum(outQtty) as returnQtty from RIReturnDet group by RIReturnId) d on d.RIReturnId=a.RIReturnId left join (select RIReturnId,sum(iif(isLost='是',dmQtty,0)) as lostQtty,sum(solatiumAmt) as solatiumAmount from RIRSolatiumDet group by RIReturnId) s on s.RIReturnId=a.RIReturnId left join (select RIReturnId,sum(surchargeAmt) as surchargeAmount from RIRSurchargeDet group by RIReturnId) u on u.RIReturnId=a.RIReturnId
union all
select a.projectId,a.projectName,Format(a.rentSettleDate,'yyyy-mm') as statMonth,'RISettle' as tblName,'材料租赁结算' as billType,a.RISettleId as billId,a.rentSettleDate as billDate,a.riContractId,a.provider,0 as rentInQtty,0 as returnQtty,0 as lostQtty,0 as surchargeAmount,0 as solatiumAmount,a.settleTotalAmount as settleAmount from RISettle a;

-- the month and stage statistics read one row per bill (their definitions sum them), so that the
-- dates typed on the stage statistic's page reach its months and bills too
CREATE VIEW v_mtrlRIMonthStat AS
select projectId,projectName,statMonth,billDate,1 as billCount,rentInQtty,returnQtty,lostQtty,iif(rentInQtty is null,0,rentInQtty)-iif(returnQtty is null,0,returnQtty)-iif(lostQtty is null,0,lostQtty) as onrentQtty,surchargeAmount,solatiumAmount,settleAmount from v_mtrlRIBill;

CREATE VIEW v_mtrlRIMonthProj AS
select projectId,max(projectName) as projectName,count(*) as billCount,sum(rentInQtty) as rentInQtty,sum(returnQtty) as returnQtty,sum(lostQtty) as lostQtty,sum(iif(rentInQtty is null,0,rentInQtty))-sum(iif(returnQtty is null,0,returnQtty))-sum(iif(lostQtty is null,0,lostQtty)) as onrentQtty,sum(surchargeAmount) as surchargeAmount,sum(solatiumAmount) as solatiumAmount,sum(settleAmount) as settleAmount from v_mtrlRIBill group by projectId;

CREATE VIEW v_mtrlRIStageProj AS
select projectId,projectName,billDate,billDate as beginDate,billDate as endDate,1 as billCount,rentInQtty,returnQtty,lostQtty,iif(rentInQtty is null,0,rentInQtty)-iif(returnQtty is null,0,returnQtty)-iif(lostQtty is null,0,lostQtty) as onrentQtty,surchargeAmount,solatiumAmount,settleAmount from v_mtrlRIBill;
