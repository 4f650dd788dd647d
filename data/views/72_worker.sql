-- Day-wage rows with their bill's project, period and approval flag.
CREATE VIEW v_workerDaySalaryDet_dq AS
select b.workerDaySalaryDetId,b.workerDaySalaryId,a.projectId,a.projectName,b.staffId,b.staffName,a.beginDate,a.endDate,b.daySalary,a.isAudited,b.memo from workerDaySalaryDet b inner join workerDaySalary a on a.workerDaySalaryId=b.workerDaySalaryId;

-- Each workload with its day-work amount: the day-work units at the day wage of the worker's approved
-- row of the project whose period covers the work date (0 without one; periods do not overlap).
CREATE VIEW v_wlAndSlry AS
select w.workLoadId,w.projectId,w.projectName,w.subProjectId,w.subProjectName,w.staffId,w.staffName,w.workDate,w.peon,iif(isnull(w.peon),0,w.peon)*iif(isnull(d.daySalary),0,d.daySalary) as dayAmount,w.job,w.giveWorkId,w.projDetId from workload w left join v_workerDaySalaryDet_dq d on d.isAudited=1 and d.projectId=w.projectId and d.staffId=w.staffId and d.beginDate<=w.workDate and d.endDate>=w.workDate;

-- Per work order: day-work units, piece-work and the whole investment (day-work amount + piece-work).
CREATE VIEW v_gwStatFromWlAndSlry AS
select giveWorkId,sum(peon) as sumPeon,sum(job) as sumJob,sum(dayAmount+iif(isnull(job),0,job)) as sumInvest from v_wlAndSlry where giveWorkId is not null and giveWorkId<>'' group by giveWorkId;

-- The labour statistics: every workload, payment and deduction of a worker by month and project.
CREATE VIEW v_wms_bill AS
select CStr(w.workLoadId) as billId,'workload' as tblName,'工作量' as billType,w.workDate as billDate,Format(w.workDate,'yyyy-mm') as statMonth,w.staffId,w.staffName,w.projectId,w.projectName,w.peon,w.dayAmount,w.job,w.dayAmount+iif(isnull(w.job),0,w.job) as invest,0 as payAmount,0 as deductAmount from v_wlAndSlry w
union all
select p.payWorkerId as billId,'payWorker' as tblName,'劳务人员支款' as billType,p.payWorkerDate as billDate,Format(p.payWorkerDate,'yyyy-mm') as statMonth,p.staffId,p.staffName,p.projectId,p.projectName,0 as peon,0 as dayAmount,0 as job,0 as invest,p.payWorkerAmount as payAmount,0 as deductAmount from payWorker p
union all
select d.deductWorkerId as billId,'deductWorker' as tblName,'劳务人员扣款' as billType,d.deductDate as billDate,Format(d.deductDate,'yyyy-mm') as statMonth,d.staffId,d.staffName,d.projectId,d.projectName,0 as peon,0 as dayAmount,0 as job,0 as invest,0 as payAmount,d.deductAmount from deductWorker d;

CREATE VIEW v_wms AS
select statMonth,staffId,max(staffName) as staffName,sum(peon) as peon,sum(dayAmount) as dayAmount,sum(job) as job,sum(invest) as invest,sum(payAmount) as payAmount,sum(deductAmount) as deductAmount,sum(invest)-sum(payAmount)-sum(deductAmount) as balance from v_wms_bill group by statMonth,staffId;

CREATE VIEW v_wms_p AS
select statMonth,staffId,projectId,max(staffName) as staffName,max(projectName) as projectName,sum(peon) as peon,sum(dayAmount) as dayAmount,sum(job) as job,sum(invest) as invest,sum(payAmount) as payAmount,sum(deductAmount) as deductAmount,sum(invest)-sum(payAmount)-sum(deductAmount) as balance from v_wms_bill group by statMonth,staffId,projectId;

CREATE VIEW v_ws AS
select staffId,max(staffName) as staffName,min(billDate) as beginDate,max(billDate) as endDate,sum(peon) as peon,sum(dayAmount) as dayAmount,sum(job) as job,sum(invest) as invest,sum(payAmount) as payAmount,sum(deductAmount) as deductAmount,sum(invest)-sum(payAmount)-sum(deductAmount) as balance from v_wms_bill group by staffId;

CREATE VIEW v_ws_mp AS
select staffId,statMonth,projectId,max(staffName) as staffName,max(projectName) as projectName,sum(peon) as peon,sum(dayAmount) as dayAmount,sum(job) as job,sum(invest) as invest,sum(payAmount) as payAmount,sum(deductAmount) as deductAmount,sum(invest)-sum(payAmount)-sum(deductAmount) as balance from v_wms_bill group by staffId,statMonth,projectId;
