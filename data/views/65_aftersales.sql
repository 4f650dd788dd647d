-- views of the after-sales module

-- the customers with their projects, for the complaint and survey pickers
CREATE VIEW v_custProjInfo AS
select p.projectId,p.projectName,p.custId,c.custName,p.projAddr,p.projStatus from project p inner join customer c on c.custId=p.custId where p.projectId<>'00';

-- statistic 436: complaints, the solved ones, maintenance records and surveys per customer and
-- project, with their records
CREATE VIEW v_afterSalStat_dq AS
select '客户投诉' as billType,complId as billId,complDate as billDate,custId,custName,projectId,projectName,complCtnt as billCtnt,solveCondit as billState,1 as complCount,iif(solveCondit='已解决',1,0) as solvedCount,0 as mainteCount,0 as survCount from custCompl
union all select '维修记录',mainteId,mainteDate,custId,custName,projectId,projectName,mainteCtnt,mainteCondit,0,0,1,0 from mainteRecord
union all select '售后调查',aftSalSurvId,survDate,custId,custName,projectId,projectName,remarks,satisfaction,0,0,0,1 from aftSalSurv;

CREATE VIEW v_afterSalStat AS
select custId,max(custName) as custName,projectId,max(projectName) as projectName,sum(complCount) as complCount,sum(solvedCount) as solvedCount,sum(mainteCount) as mainteCount,sum(survCount) as survCount from v_afterSalStat_dq group by custId,projectId;
