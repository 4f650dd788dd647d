-- Salary rows with their bill's month and approval flag; allocation rows with their bill's month.
CREATE VIEW v_staffSalaryDet_dq AS
select b.staffSalaryDetId,b.staffSalaryId,a.salaryMonth,a.isSettle,a.payDate,b.projectId,b.projectName,b.staffId,b.staffName,b.bsSalary,b.attDays,b.daySalary,b.rlSalary,b.rewarAmount,b.punishAmount,b.shouldPaySlry,b.paySlry,b.isInUse,a.isAudited,b.memo from staffSalaryDet b inner join staffSalary a on a.staffSalaryId=b.staffSalaryId;

CREATE VIEW v_projStaffSalaryDet_dq AS
select b.projStaffSalaryDetId,b.staffSalaryId,a.salaryMonth,a.isSettle,a.payDate,b.projectId,b.projectName,b.staffId,b.staffName,b.bsSalary,b.attDays,b.daySalary,b.rlSalary,b.rewarAmount,b.punishAmount,b.shouldPaySlry,b.paySlry,b.isInUse,a.isAudited,b.memo from projStaffSalaryDet b inner join projStaffSalary a on a.staffSalaryId=b.staffSalaryId;

CREATE VIEW v_slryAllocatDet_dq AS
select b.slryAllocatDetId,b.staffSalaryId,a.salaryMonth,a.payDate,b.projectId,b.projectName,b.allocPercent,b.allocAmount,a.isAudited,b.memo from slryAllocatDet b inner join staffSalary a on a.staffSalaryId=b.staffSalaryId;
