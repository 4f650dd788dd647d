-- subcontract and measure-item subcontract bills: the cumulative views that fill progress and
-- settlement bills, and the statistics of contracts, their sub-projects and bills

-- per contract line (a sub-project under a part, key viewDetID): the quantities and amounts of the
-- contract and its changes and the line's construction status
CREATE VIEW v_slContLines AS
select subletContId,viewDetID,max(projectId) as projectId,max(projDetId) as projDetId,max(PPId) as PPId,max(consSite) as consSite,max(subProjectId) as subProjectId,max(subProjectName) as subProjectName,max(subProjType) as subProjType,max(price) as price,max(projUnit) as projUnit,sum(quantity) as cumlContQtty,sum(amount) as cumlContAmt,max(spStatus) as spStatus from (select subletContId,subProjectId & '/' & iif(projDetId is null,'',cstr(projDetId)) as viewDetID,projectId,projDetId,PPId,consSite,subProjectId,subProjectName,subProjType,price,projUnit,quantity,contAmt as amount,spStatus from subletContSubProjDet union all select c.subletContId,b.subProjectId & '/' & iif(b.projDetId is null,'',cstr(b.projDetId)) as viewDetID,b.projectId,b.projDetId,b.PPId,b.consSite,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.projUnit,b.quantity,b.chgAmt as amount,b.spStatus from slCtSubProjChgDet b inner join subletContChg c on c.subletContChgId=b.subletContChgId) u group by subletContId,viewDetID;

-- the contract lines with the progress on them so far
CREATE VIEW v_slContCumlInfo AS
select c.subletContId,c.viewDetID,c.projectId,c.projDetId,c.PPId,c.consSite,c.subProjectId,c.subProjectName,c.subProjType,c.price,c.projUnit,c.cumlContQtty,c.cumlContAmt,p.cumlPrgQtty as preCumlPrgQtty,p.cumlPrgQtty,p.cumlPrgAmt as preCumlPrgAmt,p.cumlPrgAmt,c.spStatus from v_slContLines c left join (select subletContId,viewDetID,sum(prgQtty) as cumlPrgQtty,sum(prgAmt) as cumlPrgAmt from subletPrgDet group by subletContId,viewDetID) p on p.subletContId=c.subletContId and p.viewDetID=c.viewDetID;

-- per progress line: this period's quantity and amount, summed into the cumulation of later bills
CREATE VIEW v_slPrgCumlInfo AS
select b.subletPrgDetId,b.subletPrgId,a.subletPrgDate,a.subletContId,b.viewDetID,b.projDetId,b.PPId,b.consSite,b.subProjectId,b.subProjectName,b.prgQtty as cumlPrgQtty,b.prgAmt as cumlPrgAmt from subletPrgDet b inner join subletPrg a on a.subletPrgId=b.subletPrgId;

-- per contract line: what the settlement starts from (contract, changes, claims, progress so far;
-- the amount still owed is the current total less the progress)
CREATE VIEW v_slStlInfo AS
select subletContId,viewDetID,max(projectId) as projectId,max(projDetId) as projDetId,max(PPId) as PPId,max(consSite) as consSite,max(subProjectId) as subProjectId,max(subProjectName) as subProjectName,max(subProjType) as subProjType,sum(quantity) as quantity,sum(contAmt) as contAmt,sum(chgAmt) as chgAmt,sum(claimAmt) as claimAmt,sum(cumlPrgAmt) as cumlPrgAmt,sum(contAmt)+sum(chgAmt)+sum(claimAmt) as settleAmt,sum(contAmt)+sum(chgAmt)-sum(cumlPrgAmt) as debtAmt,max(price) as price from (select subletContId,subProjectId & '/' & iif(projDetId is null,'',cstr(projDetId)) as viewDetID,projectId,projDetId,PPId,consSite,subProjectId,subProjectName,subProjType,price,quantity,iif(contAmt is null,0,contAmt) as contAmt,0 as chgAmt,0 as claimAmt,0 as cumlPrgAmt from subletContSubProjDet union all select c.subletContId,b.subProjectId & '/' & iif(b.projDetId is null,'',cstr(b.projDetId)) as viewDetID,b.projectId,b.projDetId,b.PPId,b.consSite,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.quantity,0 as contAmt,iif(b.chgAmt is null,0,b.chgAmt) as chgAmt,0 as claimAmt,0 as cumlPrgAmt from slCtSubProjChgDet b inner join subletContChg c on c.subletContChgId=b.subletContChgId union all select c.subletContId,b.subProjectId & '/' & iif(b.projDetId is null,'',cstr(b.projDetId)) as viewDetID,c.projectId,b.projDetId,b.PPId,b.consSite,b.subProjectId,b.subProjectName,b.subProjType,b.price,0 as quantity,0 as contAmt,0 as chgAmt,iif(b.claimAmt is null,0,b.claimAmt) as claimAmt,0 as cumlPrgAmt from subletClaimDet b inner join subletClaim c on c.subletClaimId=b.subletClaimId union all select c.subletContId,b.viewDetID,c.projectId,b.projDetId,b.PPId,b.consSite,b.subProjectId,b.subProjectName,b.subProjType,b.price,0 as quantity,0 as contAmt,0 as chgAmt,0 as claimAmt,iif(b.prgAmt is null,0,b.prgAmt) as cumlPrgAmt from subletPrgDet b inner join subletPrg c on c.subletPrgId=b.subletPrgId) u group by subletContId,viewDetID;

-- the measure items of a project (sub-projects of type 措施项目 of its client contracts and changes)
CREATE VIEW v_msSubProjInfo AS
select projectId,subProjectId,subProjectName,subProjType from v_subProjInfo where subProjType='措施项目';

-- per measure-item contract line: its amount and the progress on it so far
CREATE VIEW v_MSSlCumlInfo AS
select c.mesuSbltContId,c.viewDetID,c.projectId,c.projDetId,c.PPId,c.consSite,c.subProjectId,c.subProjectName,c.subProjType,c.price,c.projUnit,p.cumlPrgAmt as preCumlPrgAmt,p.cumlPrgAmt,c.cumlContAmt from (select mesuSbltContId,subProjectId & '/' & iif(projDetId is null,'',cstr(projDetId)) as viewDetID,projectId,projDetId,PPId,consSite,subProjectId,subProjectName,subProjType,price,projUnit,contAmt as cumlContAmt from msuSbltCntSubProjDet) c left join (select mesuSbltContId,viewDetID,sum(prgAmt) as cumlPrgAmt from measureSubletPrgDet group by mesuSbltContId,viewDetID) p on p.mesuSbltContId=c.mesuSbltContId and p.viewDetID=c.viewDetID;

-- per measure-item progress line: this period's amount
CREATE VIEW v_MSSlPrgCumlInfo AS
select b.msuSltPrgDetId,b.measureSubletPrgId,a.msuSltPrgDate,a.mesuSbltContId,b.viewDetID,b.projDetId,b.PPId,b.consSite,b.subProjectId,b.subProjectName,b.prgAmt as cumlPrgAmt from measureSubletPrgDet b inner join measureSubletPrg a on a.measureSubletPrgId=b.measureSubletPrgId;

-- per measure-item contract line: what its settlement starts from
CREATE VIEW v_MSSlStlInfo AS
select c.mesuSbltContId,c.viewDetID,c.projectId,c.projDetId,c.PPId,c.consSite,c.subProjectId,c.subProjectName,c.subProjType,c.price,c.cumlContAmt as contAmt,iif(p.cumlPrgAmt is null,0,p.cumlPrgAmt) as cumlPrgAmt,c.cumlContAmt as settleAmt,iif(c.cumlContAmt is null,0,c.cumlContAmt)-iif(p.cumlPrgAmt is null,0,p.cumlPrgAmt) as debtAmt from v_MSSlCumlInfo c left join (select mesuSbltContId,viewDetID,sum(cumlPrgAmt) as cumlPrgAmt from v_MSSlPrgCumlInfo group by mesuSbltContId,viewDetID) p on p.mesuSbltContId=c.mesuSbltContId and p.viewDetID=c.viewDetID;

-- subcontract statistics: every bill line of a contract (contract, change, claim, progress,
-- settlement) with its sub-project and amount; per contract and sub-project; per contract
CREATE VIEW v_slContStat_bill AS
select a.subletContId,a.projectId,b.subProjectId,b.subProjectName,'subletCont' as tblName,'分包合同' as billType,a.subletContId as billId,a.contDate as billDate,b.consSite,b.contAmt,0 as chgAmt,0 as claimAmt,0 as prgAmt,0 as debtAmt from subletContSubProjDet b inner join subletCont a on a.subletContId=b.subletContId
union all
select c.subletContId,c.projectId,b.subProjectId,b.subProjectName,'subletContChg' as tblName,'分包合同变更' as billType,c.subletContChgId as billId,c.chgDate as billDate,b.consSite,0 as contAmt,b.chgAmt,0 as claimAmt,0 as prgAmt,0 as debtAmt from slCtSubProjChgDet b inner join subletContChg c on c.subletContChgId=b.subletContChgId
union all
select c.subletContId,c.projectId,b.subProjectId,b.subProjectName,'subletClaim' as tblName,'分包索赔' as billType,c.subletClaimId as billId,c.claimDate as billDate,b.consSite,0 as contAmt,0 as chgAmt,b.claimAmt,0 as prgAmt,0 as debtAmt from subletClaimDet b inner join subletClaim c on c.subletClaimId=b.subletClaimId
union all
select c.subletContId,c.projectId,b.subProjectId,b.subProjectName,'subletPrg' as tblName,'分包进度' as billType,c.subletPrgId as billId,c.subletPrgDate as billDate,b.consSite,0 as contAmt,0 as chgAmt,0 as claimAmt,b.prgAmt,0 as debtAmt from subletPrgDet b inner join subletPrg c on c.subletPrgId=b.subletPrgId
union all
select c.subletContId,c.projectId,b.subProjectId,b.subProjectName,'subletSettle' as tblName,'分包结算' as billType,c.subletSettleId as billId,c.slSettleDate as billDate,b.consSite,0 as contAmt,0 as chgAmt,0 as claimAmt,0 as prgAmt,b.debtAmt from subletSettleDet b inner join subletSettle c on c.subletSettleId=b.subletSettleId;

CREATE VIEW v_slContStat AS
select subletContId,subProjectId,max(projectId) as projectId,max(subProjectName) as subProjectName,count(*) as billCount,sum(contAmt) as contAmt,sum(chgAmt) as chgAmt,sum(claimAmt) as claimAmt,sum(prgAmt) as prgAmt,sum(debtAmt) as debtAmt,sum(iif(contAmt is null,0,contAmt))+sum(iif(chgAmt is null,0,chgAmt))-sum(iif(prgAmt is null,0,prgAmt)) as restAmt from v_slContStat_bill group by subletContId,subProjectId;

CREATE VIEW v_slContCntStat AS
select a.subletContId,a.contDate,a.projectId,p.projectName,a.subcontractorId,s.subcontractor,a.subletType,a.contType,a.isSettled,t.billCount,t.contAmt,t.chgAmt,t.claimAmt,t.prgAmt,t.debtAmt,t.restAmt from subletCont a left join project p on p.projectId=a.projectId left join subcontractor s on s.subcontractorId=a.subcontractorId left join (select subletContId,sum(billCount) as billCount,sum(contAmt) as contAmt,sum(chgAmt) as chgAmt,sum(claimAmt) as claimAmt,sum(prgAmt) as prgAmt,sum(debtAmt) as debtAmt,sum(restAmt) as restAmt from v_slContStat group by subletContId) t on t.subletContId=a.subletContId;

-- the same for the measure-item subcontracts (no changes and claims)
CREATE VIEW v_msuSlContStat_bill AS
select a.mesuSbltContId,a.projectId,b.subProjectId,b.subProjectName,'measureSubletCont' as tblName,'措施项目分包合同' as billType,a.mesuSbltContId as billId,a.contDate as billDate,b.consSite,b.contAmt,0 as prgAmt,0 as debtAmt from msuSbltCntSubProjDet b inner join measureSubletCont a on a.mesuSbltContId=b.mesuSbltContId
union all
select c.mesuSbltContId,c.projectId,b.subProjectId,b.subProjectName,'measureSubletPrg' as tblName,'措施项目分包进度' as billType,c.measureSubletPrgId as billId,c.msuSltPrgDate as billDate,b.consSite,0 as contAmt,b.prgAmt,0 as debtAmt from measureSubletPrgDet b inner join measureSubletPrg c on c.measureSubletPrgId=b.measureSubletPrgId
union all
select c.mesuSbltContId,c.projectId,b.subProjectId,b.subProjectName,'mesuSbltSettle' as tblName,'措施项目分包结算' as billType,c.mesuSbltSettleId as billId,c.mesuSbltSettleDate as billDate,b.consSite,0 as contAmt,0 as prgAmt,b.debtAmt from mesuSbltSettleDet b inner join mesuSbltSettle c on c.mesuSbltSettleId=b.mesuSbltSettleId;

CREATE VIEW v_msuSlContStat AS
select mesuSbltContId,subProjectId,max(projectId) as projectId,max(subProjectName) as subProjectName,count(*) as billCount,sum(contAmt) as contAmt,sum(prgAmt) as prgAmt,sum(debtAmt) as debtAmt,sum(iif(contAmt is null,0,contAmt))-sum(iif(prgAmt is null,0,prgAmt)) as restAmt from v_msuSlContStat_bill group by mesuSbltContId,subProjectId;

CREATE VIEW v_msuSlContCntStat AS
select a.mesuSbltContId,a.contDate,a.projectId,p.projectName,a.providerId,a.subletType,a.contType,a.isSettled,t.billCount,t.contAmt,t.prgAmt,t.debtAmt,t.restAmt from measureSubletCont a left join project p on p.projectId=a.projectId left join (select mesuSbltContId,sum(billCount) as billCount,sum(contAmt) as contAmt,sum(prgAmt) as prgAmt,sum(debtAmt) as debtAmt,sum(restAmt) as restAmt from v_msuSlContStat group by mesuSbltContId) t on t.mesuSbltContId=a.mesuSbltContId;
