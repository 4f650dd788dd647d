-- client contracts and their changes: the detail queries, the contracts' sub-projects, the contract picker

CREATE VIEW v_projContDet_dq AS
select b.projContDetId,b.projContId,a.contDate,b.projectId,p.projectName,a.custId,b.consSite,b.projDetId,b.PPId,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.projUnit,b.quantity,b.contAmt,b.spStatus,a.isSettled,a.isAudited from projContDet b inner join projCont a on a.projContId=b.projContId left join project p on p.projectId=b.projectId;

CREATE VIEW v_contSubProjInfo AS
select distinct projectId,subProjectId,subProjectName,subProjType from projContDet;

CREATE VIEW v_projContChgDet_dq AS
select b.contChgDetId,b.contChgId,c.projContId,c.contChgDate,b.projectId,p.projectName,b.consSite,b.projDetId,b.PPId,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.projUnit,b.quantity,b.chgAmt,b.spStatus,c.isAudited from projContChgDet b inner join projContChg c on c.contChgId=b.contChgId left join project p on p.projectId=b.projectId;

-- a contract with its project, client, changes' total and current total (contract and changes)
CREATE VIEW v_projContInfo AS
select a.projContId,a.contDate,a.projectId,p.projectName,a.custId,c.custName,a.contTtlAmt,iif(g.chgTtlAmt is null,0,g.chgTtlAmt) as contChgAmt,iif(a.contTtlAmt is null,0,a.contTtlAmt)+iif(g.chgTtlAmt is null,0,g.chgTtlAmt) as cumlTtlContAmt,a.isSettled,a.isAudited from projCont a left join project p on p.projectId=a.projectId left join customer c on c.custId=a.custId left join (select projContId,sum(chgTtlAmt) as chgTtlAmt from projContChg group by projContId) g on g.projContId=a.projContId;

-- per contract line (a sub-project under a part, key viewDetID): the quantities and amounts of the contract and its changes
CREATE VIEW v_projContCumlInfo AS
select projContId,viewDetID,max(projectId) as projectId,max(projDetId) as projDetId,max(PPId) as PPId,max(consSite) as consSite,max(subProjectId) as subProjectId,max(subProjectName) as subProjectName,max(subProjType) as subProjType,max(price) as price,max(projUnit) as projUnit,sum(quantity) as cumlContQtty,sum(amount) as cumlContAmt,max(spStatus) as spStatus from (select projContId,subProjectId & '/' & iif(projDetId is null,'',cstr(projDetId)) as viewDetID,projectId,projDetId,PPId,consSite,subProjectId,subProjectName,subProjType,price,projUnit,quantity,contAmt as amount,spStatus from projContDet union all select c.projContId,b.subProjectId & '/' & iif(b.projDetId is null,'',cstr(b.projDetId)) as viewDetID,b.projectId,b.projDetId,b.PPId,b.consSite,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.projUnit,b.quantity,b.chgAmt as amount,b.spStatus from projContChgDet b inner join projContChg c on c.contChgId=b.contChgId) u group by projContId,viewDetID;

-- per progress line: this period's quantity and amount, summed into the cumulation of later bills
CREATE VIEW v_projPrgCumlInfo AS
select b.projPrgDetId,b.projPrgId,a.projPrgDate,a.projContId,b.viewDetID,b.projDetId,b.PPId,b.consSite,b.subProjectId,b.subProjectName,b.prgQtty as cumlPrgQtty,b.prgAmt as cumlPrgAmt from projPrgDet b inner join projPrg a on a.projPrgId=b.projPrgId;

CREATE VIEW v_projPrgDet_dq AS
select b.projPrgDetId,b.projPrgId,a.projPrgDate,a.projContId,a.projectId,a.projectName,a.custId,b.projDetId,b.PPId,b.consSite,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.projUnit,b.cumlContQtty,b.cumlContAmt,b.preCumlPrgQtty,b.prgQtty,b.cumlPrgQtty,b.preCumlPrgAmt,b.prgAmt,b.cumlPrgAmt,b.cumlAmtRat,a.isAudited from projPrgDet b inner join projPrg a on a.projPrgId=b.projPrgId;

CREATE VIEW v_projClaimDet_dq AS
select b.projClaimDetId,b.projClaimId,a.claimDate,a.projContId,b.projectId,a.custId,a.claimant,b.projDetId,b.PPId,b.consSite,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.projUnit,b.quantity,b.claimAmt,a.isAudited from projClaimDet b inner join projClaim a on a.projClaimId=b.projClaimId;

CREATE VIEW v_projSettleDet_dq AS
select b.projSettleDetId,b.projSettleId,a.settleDate,a.projContId,a.projectId,a.custId,b.projDetId,b.PPId,b.consSite,b.subProjectId,b.subProjectName,b.subProjType,b.price,b.projUnit,b.contAmt,b.chgAmt,b.claimAmt,b.settleAmt,b.cumlPrgAmt,b.debtAmt,a.isAudited from projSettleDet b inner join projSettle a on a.projSettleId=b.projSettleId;
