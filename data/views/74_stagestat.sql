-- the project rows of the day books with their signed amount (the stage statistics 370 and 374)
CREATE VIEW v_soCashDayForStat AS
select projectId,projectName,debit,crebit,iif(debit is null,0,debit)-iif(crebit is null,0,crebit) as addBalance,dayBookDate from cashDayBookRow where projectId<>'';

CREATE VIEW v_soDepositDayForStat AS
select projectId,projectName,accountId,debit,crebit,iif(debit is null,0,debit)-iif(crebit is null,0,crebit) as addBalance,dayBookDate from depositDayBookRow where projectId<>'';

-- the project cash book by month, by day and its rows (367-370)
CREATE VIEW v_soCashMonthStat AS
select projectId,projectName,Format(dayBookDate,'yyyy-mm') as dbMonth,count(*) as entryCount,sum(debit) as debit,sum(crebit) as crebit,sum(addBalance) as netAmount from v_soCashDayForStat group by projectId,projectName,Format(dayBookDate,'yyyy-mm');

CREATE VIEW v_soCashDayStat AS
select projectId,projectName,dayBookDate,Format(dayBookDate,'yyyy-mm') as dbMonth,count(*) as entryCount,sum(debit) as debit,sum(crebit) as crebit,sum(addBalance) as netAmount from v_soCashDayForStat group by projectId,projectName,dayBookDate;

CREATE VIEW v_soCashDayBook AS
select cashDayBookId,projectId,projectName,dayBookDate,Format(dayBookDate,'yyyy-mm') as dbMonth,dayBookOrder,digest,billId,debit,crebit,soBalance,tblName from v_cashDayBook where projectId<>'';

CREATE VIEW v_soStageCash AS
select projectId,projectName,dayBookDate,debit,crebit,addBalance as sgBalance,addBalance as soBalance from v_soCashDayForStat;

-- the project bank book by account (371-374)
CREATE VIEW v_soDepositMonthStat AS
select projectId,projectName,accountId,Format(dayBookDate,'yyyy-mm') as dbMonth,count(*) as entryCount,sum(debit) as debit,sum(crebit) as crebit,sum(addBalance) as netAmount from v_soDepositDayForStat group by projectId,projectName,accountId,Format(dayBookDate,'yyyy-mm');

CREATE VIEW v_soDepositDayStat AS
select projectId,projectName,accountId,dayBookDate,Format(dayBookDate,'yyyy-mm') as dbMonth,count(*) as entryCount,sum(debit) as debit,sum(crebit) as crebit,sum(addBalance) as netAmount from v_soDepositDayForStat group by projectId,projectName,accountId,dayBookDate;

CREATE VIEW v_soDepositDayBook AS
select depositDayBookId,accountId,projectId,projectName,dayBookDate,Format(dayBookDate,'yyyy-mm') as dbMonth,dayBookOrder,digest,billId,settleMode,debit,crebit,soBalance,tblName from v_depositDayBook where projectId<>'';

CREATE VIEW v_soStageDeposit AS
select projectId,projectName,accountId,dayBookDate,debit,crebit,addBalance as sgBalance,addBalance as soBalance from v_soDepositDayForStat;

-- the company's books for a stage (378, 382) and the bank book by account, month and day (379-382)
CREATE VIEW v_stageCash AS
select dayBookDate,dbMonth,entryCount,debit,crebit,netAmount from v_cashDayStat;

CREATE VIEW v_depositMonthStat AS
select accountId,Format(dayBookDate,'yyyy-mm') as dbMonth,count(*) as entryCount,sum(debit) as debit,sum(crebit) as crebit,sum(iif(debit is null,0,debit))-sum(iif(crebit is null,0,crebit)) as netAmount from depositDayBookRow group by accountId,Format(dayBookDate,'yyyy-mm');

CREATE VIEW v_depositDayStat AS
select accountId,dayBookDate,Format(dayBookDate,'yyyy-mm') as dbMonth,count(*) as entryCount,sum(debit) as debit,sum(crebit) as crebit,sum(iif(debit is null,0,debit))-sum(iif(crebit is null,0,crebit)) as netAmount from depositDayBookRow group by accountId,dayBookDate;

CREATE VIEW v_stageDeposit AS
select accountId,dayBookDate,dbMonth,entryCount,debit,crebit,netAmount from v_depositDayStat;
