-- the suppliers' payables: every row of the payable ledger whose party is a supplier, with its
-- month, supplier and project (385); per month (386) and its suppliers (387); per supplier (388) and
-- its months (389); the rows again for the stage statistic (390), whose definition sums them per
-- supplier over the dates typed

CREATE VIEW v_prvdBill AS
select b.tblName,b.billId,b.billType,b.billDate,Format(b.billDate,'yyyy-mm') as statMonth,p.providerId,p.provider,p.prvdType,b.projectId,j.projectName,b.totalAmount,b.settleAmt,b.balanceAmt from v_spoBill b inner join provider p on p.providerId=b.busOrgId left join project j on j.projectId=b.projectId;

CREATE VIEW v_prvdMonthSum AS
select statMonth,count(*) as billCount,sum(totalAmount) as totalAmount,sum(settleAmt) as settleAmt,sum(balanceAmt) as balanceAmt from v_prvdBill group by statMonth;

CREATE VIEW v_prvdMonthSumDet AS
select statMonth,providerId,max(provider) as provider,max(prvdType) as prvdType,count(*) as billCount,sum(totalAmount) as totalAmount,sum(settleAmt) as settleAmt,sum(balanceAmt) as balanceAmt from v_prvdBill group by statMonth,providerId;

CREATE VIEW v_prvdMonthStat AS
select providerId,max(provider) as provider,max(prvdType) as prvdType,count(*) as billCount,sum(totalAmount) as totalAmount,sum(settleAmt) as settleAmt,sum(balanceAmt) as balanceAmt from v_prvdBill group by providerId;

CREATE VIEW v_prvdMonthStatDet AS
select providerId,statMonth,max(provider) as provider,count(*) as billCount,sum(totalAmount) as totalAmount,sum(settleAmt) as settleAmt,sum(balanceAmt) as balanceAmt from v_prvdBill group by providerId,statMonth;

CREATE VIEW v_prvdPhaseStat AS
select providerId,provider,prvdType,billDate,billDate as beginDate,billDate as endDate,1 as billCount,totalAmount,settleAmt,balanceAmt from v_prvdBill;
