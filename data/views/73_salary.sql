-- Salary rows with their bill's month and approval flag; allocation rows with their bill's month. A
-- head-office row keeps no project (its page shares the row names with the allocation rows): it is the
-- head office's.
CREATE VIEW v_staffSalaryDet_dq AS
select b.staffSalaryDetId,b.staffSalaryId,a.salaryMonth,a.isSettle,a.payDate,iif(b.projectId is null or b.projectId='','00',b.projectId) as projectId,iif(b.projectName is null or b.projectName='','公司总部',b.projectName) as projectName,b.staffId,b.staffName,b.bsSalary,b.attDays,b.daySalary,b.rlSalary,b.rewarAmount,b.punishAmount,b.shouldPaySlry,b.paySlry,b.isInUse,a.isAudited,b.memo from staffSalaryDet b inner join staffSalary a on a.staffSalaryId=b.staffSalaryId;

CREATE VIEW v_projStaffSalaryDet_dq AS
select b.projStaffSalaryDetId,b.staffSalaryId,a.salaryMonth,a.isSettle,a.payDate,b.projectId,b.projectName,b.staffId,b.staffName,b.bsSalary,b.attDays,b.daySalary,b.rlSalary,b.rewarAmount,b.punishAmount,b.shouldPaySlry,b.paySlry,b.isInUse,a.isAudited,b.memo from projStaffSalaryDet b inner join projStaffSalary a on a.staffSalaryId=b.staffSalaryId;

CREATE VIEW v_slryAllocatDet_dq AS
select b.slryAllocatDetId,b.staffSalaryId,a.salaryMonth,a.payDate,b.projectId,b.projectName,b.allocPercent,b.allocAmount,a.isAudited,b.memo from slryAllocatDet b inner join staffSalary a on a.staffSalaryId=b.staffSalaryId;

-- Salary statistics: every salary row of both kinds of bill (30), summed per month and staff member
-- (28), per month (27) and per staff member beside the staff record (29).
CREATE VIEW v_staffTotalStat_dq AS
select a.staffSalaryId,'总部员工工资' as billType,a.salaryMonth,a.isSettle,a.payDate,iif(b.projectId is null or b.projectId='','00',b.projectId) as projectId,iif(b.projectName is null or b.projectName='','公司总部',b.projectName) as projectName,b.staffId,b.staffName,b.bsSalary,b.attDays,b.daySalary,b.rlSalary,b.rewarAmount,b.punishAmount,b.shouldPaySlry,b.paySlry,a.isAudited from staffSalaryDet b inner join staffSalary a on a.staffSalaryId=b.staffSalaryId
union all
select a.staffSalaryId,'项目部员工工资' as billType,a.salaryMonth,a.isSettle,a.payDate,b.projectId,b.projectName,b.staffId,b.staffName,b.bsSalary,b.attDays,b.daySalary,b.rlSalary,b.rewarAmount,b.punishAmount,b.shouldPaySlry,b.paySlry,a.isAudited from projStaffSalaryDet b inner join projStaffSalary a on a.staffSalaryId=b.staffSalaryId;

CREATE VIEW v_staffSlryStat AS
select salaryMonth,staffId,max(staffName) as staffName,max(projectName) as projectName,sum(attDays) as attDays,sum(bsSalary) as bsSalary,sum(rlSalary) as rlSalary,sum(rewarAmount) as rewarAmount,sum(punishAmount) as punishAmount,sum(shouldPaySlry) as shouldPaySlry,sum(paySlry) as paySlry from v_staffTotalStat_dq group by salaryMonth,staffId;

CREATE VIEW v_slryMonthStat AS
select salaryMonth,count(staffId) as staffCount,sum(bsSalary) as bsSalary,sum(rlSalary) as rlSalary,sum(rewarAmount) as rewarAmount,sum(punishAmount) as punishAmount,sum(shouldPaySlry) as shouldPaySlry,sum(iif(billType='总部员工工资',paySlry,0)) as hoPaySlry,sum(iif(billType='总部员工工资',0,paySlry)) as projPaySlry,sum(paySlry) as paySlry from v_staffTotalStat_dq group by salaryMonth;

CREATE VIEW v_staffTotalStat AS
select s.staffId,s.staffName,s.deptName,s.postName,s.projectName,s.basicSalary,s.isIncumbency,t.slryMonths,t.rewarAmount,t.punishAmount,t.shouldPaySlry,t.paySlry from staff s left join (select staffId,count(salaryMonth) as slryMonths,sum(rewarAmount) as rewarAmount,sum(punishAmount) as punishAmount,sum(shouldPaySlry) as shouldPaySlry,sum(paySlry) as paySlry from v_staffTotalStat_dq group by staffId) t on t.staffId=s.staffId;
