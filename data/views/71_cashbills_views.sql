-- finance: the other payment's loan offsets and the transfer's account lookups

CREATE VIEW v_otherPayOutDet_dq AS
select b.otherPayOutDetId,b.payOutId,a.payDate,a.projectId,a.projectName,a.providerId,a.isAudited,b.lendId,b.lendValue,b.chgAgnst,b.memo from otherPayOutDet b inner join otherPayOut a on a.payOutId=b.payOutId;

CREATE VIEW v_accntForSrc AS
select accountId as srcAccountId,accountName,bankName from bankAccount;

CREATE VIEW v_accntForDes AS
select accountId as desAccountId,accountName,bankName from bankAccount;

-- the business partners with the staff and the customers (354): the parties of receivables
CREATE VIEW v_busorgWithStaff AS
select providerId,provider,orgType,contact,phone from v_bus_org union all select custId as providerId,custName as provider,'客户' as orgType,contact,mobile as phone from customer;

-- receipts (336): by project, by project and subject, and the receipts
CREATE VIEW v_payInStat AS
select projectId,max(projectName) as projectName,count(*) as billCount,sum(payInValue) as payInValue from payIn group by projectId;

CREATE VIEW v_payInTitle AS
select projectId,titleName,count(*) as billCount,sum(payInValue) as payInValue from payIn group by projectId,titleName;

CREATE VIEW v_payInBill AS
select payInId,payInDate,projectId,projectName,titleName,costName,provider,providerId,payType,accountId,payInValue,consSite,memo from payIn;

-- receivables (339): by party, by party and project, and the ledger rows (342)
CREATE VIEW v_spi AS
select b.custId,max(o.provider) as provider,max(o.orgType) as orgType,sum(b.totalAmount) as totalAmount,sum(b.settleAmt) as settleAmt,sum(b.balanceAmt) as balanceAmt from v_spiBill b left join v_busorgWithStaff o on o.providerId=b.custId group by b.custId;

CREATE VIEW v_spiProject AS
select b.projectId,max(p.projectName) as projectName,b.custId,sum(b.totalAmount) as totalAmount,sum(b.settleAmt) as settleAmt,sum(b.balanceAmt) as balanceAmt from v_spiBill b left join project p on p.projectId=b.projectId group by b.custId,b.projectId;

-- income and expense (347-353): the rows of both day books that move money in or out of the
-- company or a project (withdrawals, deposits and opening balances do neither, nor a transfer
-- between accounts of one project), by month, day, day and book, and per project. A transfer
-- between two projects moves money between them only: flowScope '工程' keeps its rows out of the
-- company's statistics (347, 348, 350; the month's rows drill down by it) and in the projects'.
CREATE VIEW v_PIODayBook AS
select '现金' as bookKind,cashDayBookId as dayBookId,dayBookDate,Format(dayBookDate,'yyyy-mm') as dbMonth,inTime,digest,billId,tblName,'' as accountId,projectId,projectName,debit,crebit,iif(tblName='virement','工程','公司') as flowScope from cashDayBookRow where (tblName is null or tblName not in ('collection','deposit','initCash','initDeposit'))
 and (tblName is null or tblName<>'virement' or billId not in (select virementId from virement where UCase(srcProjId)=UCase(desProjId)))
union all select '银行存款',depositDayBookId,dayBookDate,Format(dayBookDate,'yyyy-mm'),inTime,digest,billId,tblName,accountId,projectId,projectName,debit,crebit,iif(tblName='virement','工程','公司') from depositDayBookRow where (tblName is null or tblName not in ('collection','deposit','initCash','initDeposit'))
 and (tblName is null or tblName<>'virement' or billId not in (select virementId from virement where UCase(srcProjId)=UCase(desProjId)));

CREATE VIEW v_PIOMonthStat AS
select dbMonth,max(flowScope) as flowScope,count(*) as entryCount,sum(debit) as debit,sum(crebit) as crebit,sum(iif(debit is null,0,debit))-sum(iif(crebit is null,0,crebit)) as netAmount from v_PIODayBook where flowScope='公司' group by dbMonth;

CREATE VIEW v_PIODayStat AS
select dayBookDate,max(dbMonth) as dbMonth,count(*) as entryCount,sum(debit) as debit,sum(crebit) as crebit,sum(iif(debit is null,0,debit))-sum(iif(crebit is null,0,crebit)) as netAmount from v_PIODayBook where flowScope='公司' group by dayBookDate;

CREATE VIEW v_PIOStageStat AS
select dayBookDate,bookKind,count(*) as entryCount,sum(debit) as debit,sum(crebit) as crebit,sum(iif(debit is null,0,debit))-sum(iif(crebit is null,0,crebit)) as netAmount from v_PIODayBook where flowScope='公司' group by dayBookDate,bookKind;

CREATE VIEW v_projPIOMStat AS
select projectId,max(projectName) as projectName,dbMonth,count(*) as entryCount,sum(debit) as debit,sum(crebit) as crebit,sum(iif(debit is null,0,debit))-sum(iif(crebit is null,0,crebit)) as netAmount from v_PIODayBook group by projectId,dbMonth;

CREATE VIEW v_projPIODStat AS
select projectId,max(projectName) as projectName,dayBookDate,max(dbMonth) as dbMonth,count(*) as entryCount,sum(debit) as debit,sum(crebit) as crebit,sum(iif(debit is null,0,debit))-sum(iif(crebit is null,0,crebit)) as netAmount from v_PIODayBook group by projectId,dayBookDate;

CREATE VIEW v_projPIOStgStat AS
select projectId,max(projectName) as projectName,dayBookDate,count(*) as entryCount,sum(debit) as debit,sum(crebit) as crebit,sum(iif(debit is null,0,debit))-sum(iif(crebit is null,0,crebit)) as netAmount from v_PIODayBook group by projectId,dayBookDate;

-- the statistic forms of the payables (330) and the receivables (339): their conditions, over the
-- first levels v_spo and v_spi
CREATE VIEW spo AS
select * from v_spo;

CREATE VIEW spi AS
select * from v_spi;
