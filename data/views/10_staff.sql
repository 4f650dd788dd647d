-- views of the module

CREATE VIEW v_staff AS
select * from staff where isIncumbency='是';

CREATE VIEW v_alStaff AS
select * from staff;

CREATE VIEW v_staffSlry AS
select staffId,staffName,deptName,postName,projectId,projectName,basicSalary,basicSalary as bsSalary,basicSalary as rlSalary,basicSalary as shouldPaySlry,basicSalary as paySlry,isInUse from staff where isIncumbency='是' and (projectId='00' or projectId is null or projectId='');

CREATE VIEW v_projStaff AS
select staffId,staffName,sex,deptName,postName,projectId,projectName,basicSalary,basicSalary as bsSalary,basicSalary as rlSalary,basicSalary as shouldPaySlry,basicSalary as paySlry,isInUse from staff where isIncumbency='是' and projectId<>'00';

-- The attendance statistics: the records of a month per person, per type, and the records themselves.
CREATE VIEW v_staffAttMStatDet2 AS
select a.staffAttId,Format(a.attDateTime,'yyyy-mm') as statMonth,a.staffId,a.staffName,s.deptName,a.staffAttType,a.attDateTime,a.attDays,a.projectId,a.projectName,a.operator from staffAtt a left join staff s on s.staffId=a.staffId;

CREATE VIEW v_staffAttMStat AS
select statMonth,staffId,max(staffName) as staffName,max(deptName) as deptName,count(staffAttId) as attCount,sum(attDays) as attDays from v_staffAttMStatDet2 group by statMonth,staffId;

CREATE VIEW v_staffAttMStatDet1 AS
select statMonth,staffId,staffAttType,max(staffName) as staffName,count(staffAttId) as attCount,sum(attDays) as attDays from v_staffAttMStatDet2 group by statMonth,staffId,staffAttType;
