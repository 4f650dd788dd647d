-- views of the module

CREATE VIEW v_staff AS
select * from staff where isIncumbency='是';

CREATE VIEW v_alStaff AS
select * from staff;

CREATE VIEW v_staffSlry AS
select staffId,staffName,deptName,postName,projectId,projectName,basicSalary,basicSalary as bsSalary,basicSalary as rlSalary,basicSalary as shouldPaySlry,basicSalary as paySlry,isInUse from staff where isIncumbency='是' and (projectId='00' or projectId is null or projectId='');

CREATE VIEW v_projStaff AS
select staffId,staffName,sex,deptName,postName,projectId,projectName,basicSalary,basicSalary as bsSalary,basicSalary as rlSalary,basicSalary as shouldPaySlry,basicSalary as paySlry,isInUse from staff where isIncumbency='是' and projectId<>'00';
