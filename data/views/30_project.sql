-- views of the module

CREATE VIEW v_projPartDet_dq AS
select d.projDetId,d.projectId,p.projectName,d.PP1,d.PP2,d.PP3,d.PP4,d.PP5,d.partMemo from projPartDet d inner join project p on d.projectId=p.projectId;

CREATE VIEW v_alProject AS
select * from project where projectId<>'00';

CREATE VIEW v_pcpProjInfo AS
select projectId,projectName,custName,alStaffName,projStatus,contAmt from project where projStatus='建设中' and projectId<>'00' and isEnable='是';

-- project costs by month (level of statistic 121)
CREATE VIEW v_monthProjectStat AS
select projectId,Format(costDate,'yyyy-mm') as costMonth,count(*) as costCount,sum(measureCost) as measureCost,sum(laborCost) as laborCost,sum(subletCost) as subletCost,sum(mtrlFee) as mtrlFee,sum(otherCost) as otherCost,sum(actCost) as actCost from v_dayProjCost group by projectId,Format(costDate,'yyyy-mm');

-- project costs of all time: the table of statistic 121, whose source fn_projectStat takes the date,
-- the project state and a least cost
CREATE VIEW v_projectStat AS
select p.projectId,p.projectName,p.projStatus as projType,count(*) as costCount,sum(c.measureCost) as measureCost,sum(c.laborCost) as laborCost,sum(c.subletCost) as subletCost,sum(c.mtrlFee) as mtrlFee,sum(c.otherCost) as otherCost,sum(c.actCost) as actCost,max(c.costDate) as untilDate,sum(c.actCost) as minCost from project p inner join v_dayProjCost c on c.projectId=p.projectId group by p.projectId,p.projectName,p.projStatus;
