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

-- the projects in work, for the pickers of the project module
CREATE VIEW v_projInfo AS
select projectId,projectName,custId,custName,projAddr,alStaffId,alStaffName,projStatus,startDate,endDate,contAmt from project where projectId<>'00' and (isEnable is null or isEnable<>'否');

-- the staff list's details with their list
CREATE VIEW v_projStaffDet_dq AS
select d.projStaffDetId,d.projPsnListId,p.projectId,p.projectName,d.staffId,d.staffName,d.postName,d.mobile,d.inDate,d.outDate,d.staffMemo from projStaffDet d inner join projPsnList p on d.projPsnListId=p.projPsnListId;

CREATE VIEW v_projLaborDet_dq AS
select d.projLaborDetId,d.projPsnListId,p.projectId,p.projectName,d.laborName,d.lbType,d.workGroup,d.idCardNo,d.lbMobile,d.lbInDate,d.lbOutDate,d.lbMemo from projLaborDet d inner join projPsnList p on d.projPsnListId=p.projPsnListId;

-- the people of the projects' staff lists, for the pickers
CREATE VIEW v_projStaffInfo AS
select d.projStaffDetId,p.projectId,p.projectName,d.staffId,d.staffName,d.postName,d.mobile from projStaffDet d inner join projPsnList p on d.projPsnListId=p.projPsnListId;

CREATE VIEW v_projLaborInfo AS
select d.projLaborDetId,p.projectId,p.projectName,d.laborName,d.lbType,d.workGroup,d.lbMobile from projLaborDet d inner join projPsnList p on d.projPsnListId=p.projPsnListId;

CREATE VIEW v_slfLaborInfo AS
select d.projLaborDetId,p.projectId,p.projectName,d.laborName,d.lbType,d.workGroup,d.lbMobile from projLaborDet d inner join projPsnList p on d.projPsnListId=p.projPsnListId where d.lbType='自有';

-- the material limits' details with their project
CREATE VIEW v_projMtrlInfoDet_dq AS
select d.projMtrlInfoDetId,d.projectId,p.projectName,d.materialInfoId,d.materialName,d.spec,d.unit,d.preInPrice,d.maxPrice,d.minPrice,d.avgPrice,d.isInvt,d.stockLower,d.stockUpper,d.currStock from projMtrlInfoDet d left join project p on d.projectId=p.projectId;

-- the units of measure, for the project module's pickers
CREATE VIEW v_projUnit AS
select unitId,unit,unitType from _tq_unit;

CREATE VIEW v_superAccepDet_dq AS
select d.superAccepDetId,d.superAccepId,a.projectId,a.projectName,a.accepDate,a.accepStage,d.checkItem,d.checkStandard,d.checkResult,d.rectifyDemand from superAccepDet d inner join superAccep a on d.superAccepId=a.superAccepId;

-- the staff who design, for the guarantee bill
CREATE VIEW v_designer AS
select staffId,staffName,deptName,postName,mobile from staff where isIncumbency='是';
