-- the cost statistics of the project module

-- statistic 123: the costs of the construction sites per project part, per month of the part, and
-- the cost rows
CREATE VIEW v_ps_partStat AS
select c.projDetId,c.projectId,p.projectName,d.PP1,d.PP2,d.PP3,d.PP4,d.PP5,count(*) as costCount,sum(c.measureCost) as measureCost,sum(c.laborCost) as laborCost,sum(c.subletCost) as subletCost,sum(c.mtrlFee) as mtrlFee,sum(c.mtrlProcess) as mtrlProcess,sum(c.manageFee) as manageFee,sum(c.otherCost) as otherCost,sum(c.actCost) as actCost from v_consSiteCost c left join projPartDet d on d.projDetId=c.projDetId left join project p on p.projectId=c.projectId where c.projDetId is not null group by c.projDetId,c.projectId,p.projectName,d.PP1,d.PP2,d.PP3,d.PP4,d.PP5;

CREATE VIEW v_ps_partMStat AS
select Format(costDate,'yyyy-mm') as costMonth,projDetId,projectId,count(*) as costCount,sum(measureCost) as measureCost,sum(laborCost) as laborCost,sum(subletCost) as subletCost,sum(mtrlFee) as mtrlFee,sum(mtrlProcess) as mtrlProcess,sum(manageFee) as manageFee,sum(otherCost) as otherCost,sum(actCost) as actCost from v_consSiteCost where projDetId is not null group by projDetId,projectId,Format(costDate,'yyyy-mm');

CREATE VIEW v_ps_part_bill AS
select consSiteCostId,billId,billType,tblName,costDate,Format(costDate,'yyyy-mm') as costMonth,projDetId,projectId,measureCost,laborCost,subletCost,mtrlFee,mtrlProcess,manageFee,otherCost,actCost from v_consSiteCost where projDetId is not null;

-- statistic 126: the planned costs of the project's summary against its actual costs, per
-- sub-project the plans' lines against the sub-project costs, and the project's cost rows
CREATE VIEW v_projCostCmp AS
select s.projectId,s.projectName,s.contTtlAmt,s.PBLaborCost,a.laborCost,s.PBSubletCost,a.subletCost,s.PBMtrlFee,a.mtrlFee,s.PBMtrlProcess,a.mtrlProcess,s.PBMeasureCost,a.measureCost,s.PBManageFee,a.manageFee,s.PBCost,a.actCost,iif(isnull(s.PBCost),0,s.PBCost)-iif(isnull(a.actCost),0,a.actCost) as costBalance from projCostPlan s left join (select projectId,sum(laborCost) as laborCost,sum(subletCost) as subletCost,sum(mtrlFee) as mtrlFee,sum(mtrlProcess) as mtrlProcess,sum(measureCost) as measureCost,sum(manageFee) as manageFee,sum(actCost) as actCost from v_dayProjCost group by projectId) a on a.projectId=s.projectId;

CREATE VIEW v_subProjCostCmp AS
select projectId,subProjectId,max(subProjectName) as subProjectName,sum(planLabor) as planLabor,sum(laborCost) as laborCost,sum(planSublet) as planSublet,sum(subletCost) as subletCost,sum(planProcess) as planProcess,sum(mtrlProcess) as mtrlProcess,sum(planMeasure) as planMeasure,sum(measureCost) as measureCost,sum(planManage) as planManage,sum(manageFee) as manageFee,sum(planCost) as planCost,sum(actCost) as actCost from (
select a.projectId,d.subProjectId,d.subProjectName,d.amount as planLabor,0 as planSublet,0 as planProcess,0 as planMeasure,0 as planManage,d.amount as planCost,0 as laborCost,0 as subletCost,0 as mtrlProcess,0 as measureCost,0 as manageFee,0 as actCost from laborCostPlanDet d inner join laborCostPlan a on a.laborCPId=d.laborCPId
union all select a.projectId,d.subProjectId,d.subProjectName,0,d.amount,0,0,0,d.amount,0,0,0,0,0,0 from subletCostPlanDet d inner join subletCostPlan a on a.subletCPId=d.subletCPId
union all select a.projectId,d.subProjectId,d.subProjectName,0,0,d.amount,0,0,d.amount,0,0,0,0,0,0 from processCostPlanDet d inner join processCostPlan a on a.processCPId=d.processCPId
union all select a.projectId,d.subProjectId,d.subProjectName,0,0,0,d.amount,0,d.amount,0,0,0,0,0,0 from measureCostPlanDet d inner join measureCostPlan a on a.measureCPId=d.measureCPId
union all select a.projectId,d.subProjectId,d.subProjectName,0,0,0,0,d.amount,d.amount,0,0,0,0,0,0 from manageCostPlanDet d inner join manageCostPlan a on a.manageCPId=d.manageCPId
union all select projectId,subProjectId,null,0,0,0,0,0,0,laborCost,subletCost,mtrlProcess,measureCost,manageFee,actCost from v_daySubProjCost
) r group by projectId,subProjectId;

CREATE VIEW v_dayProjCost_bill AS
select dayProjCostId,billId,billType,tblName,costDate,projectId,laborCost,subletCost,mtrlFee,mtrlProcess,measureCost,manageFee,otherCost,actCost from v_dayProjCost;
