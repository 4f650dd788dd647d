-- the stock-in lines by month and by day (purchase statistics 264-268)
CREATE VIEW v_mtrlMonthInstock AS
select Format(a.inStockDate,'yyyy-mm') as inMonth,b.materialInfoId,b.materialName,b.spec,b.unit,count(*) as lineCount,sum(b.quantity) as quantity,sum(b.amount) as amount from mtrlInstockDetail b inner join mtrlInstock a on a.instockId=b.instockId group by Format(a.inStockDate,'yyyy-mm'),b.materialInfoId,b.materialName,b.spec,b.unit;

CREATE VIEW v_mtrlMonthInStockPrj AS
select Format(a.inStockDate,'yyyy-mm') as inMonth,b.materialInfoId,b.materialName,a.projectId,a.projectName,count(*) as lineCount,sum(b.quantity) as quantity,sum(b.amount) as amount from mtrlInstockDetail b inner join mtrlInstock a on a.instockId=b.instockId group by Format(a.inStockDate,'yyyy-mm'),b.materialInfoId,b.materialName,a.projectId,a.projectName;

CREATE VIEW v_mtrlMonthInStockBill AS
select b.instockDetailId,b.instockId,a.inStockDate,Format(a.inStockDate,'yyyy-mm') as inMonth,a.projectId,a.projectName,a.providerId,b.materialInfoId,b.materialName,b.spec,b.unit,b.stockName,b.price,b.quantity,b.amount from mtrlInstockDetail b inner join mtrlInstock a on a.instockId=b.instockId;

CREATE VIEW v_mtrlStageInstock AS
select a.inStockDate,b.materialInfoId,b.materialName,b.spec,b.unit,count(*) as lineCount,sum(b.quantity) as quantity,sum(b.amount) as amount from mtrlInstockDetail b inner join mtrlInstock a on a.instockId=b.instockId group by a.inStockDate,b.materialInfoId,b.materialName,b.spec,b.unit;

CREATE VIEW v_mtrlStageInStockPrj AS
select a.inStockDate,b.materialInfoId,b.materialName,a.projectId,a.projectName,count(*) as lineCount,sum(b.quantity) as quantity,sum(b.amount) as amount from mtrlInstockDetail b inner join mtrlInstock a on a.instockId=b.instockId group by a.inStockDate,b.materialInfoId,b.materialName,a.projectId,a.projectName;

-- the stock statistics 269-277: the ledger rows with the columns of the statistics' derived tables
-- (their hookers give the period's opening, movement and closing in their place)
CREATE VIEW v_mtrlStockById AS
select '期间' as type,stockDate,materialInfoId,materialName,MT1,MT2,MT3,spec,unit,stockName,0 as beginQtty,0 as beginAmt,inQtty,inAmt,outQtty,outAmt,addQtty,addAmt from v_mtrlBill_full;

CREATE VIEW v_stockNameById AS
select '期间' as type,stockDate,materialInfoId,materialName,MT1,MT2,MT3,spec,unit,stockName,0 as beginQtty,0 as beginAmt,inQtty,inAmt,outQtty,outAmt,addQtty,addAmt from v_mtrlBill_full;

CREATE VIEW v_mtrlStockByName AS
select '期间' as type,stockDate,materialName,MT1,MT2,MT3,unit,stockName,0 as beginQtty,0 as beginAmt,inQtty,inAmt,outQtty,outAmt,addQtty,addAmt from v_mtrlBill_full;

CREATE VIEW v_stockNameByName AS
select '期间' as type,stockDate,materialName,MT1,MT2,MT3,unit,stockName,0 as beginQtty,0 as beginAmt,inQtty,inAmt,outQtty,outAmt,addQtty,addAmt from v_mtrlBill_full;

CREATE VIEW v_mtrlStockByType AS
select '期间' as type,stockDate,materialType,unit,stockName,0 as beginQtty,0 as beginAmt,inQtty,inAmt,outQtty,outAmt,addQtty,addAmt from v_mtrlBill_full;

CREATE VIEW v_stockNameByType AS
select '期间' as type,stockDate,materialType,unit,stockName,0 as beginQtty,0 as beginAmt,inQtty,inAmt,outQtty,outAmt,addQtty,addAmt from v_mtrlBill_full;

CREATE VIEW v_mtrlNameBill AS
select mtrlBillId,tblName,stockDate,billType,billId,projectId,stockName,materialInfoId,materialName,MT1,MT2,MT3,materialType,spec,unit,price,inQtty,inAmt,outQtty,outAmt,addQtty,addAmt from v_mtrlBill_full;

CREATE VIEW v_mtrlTypeBill AS
select mtrlBillId,tblName,stockDate,billType,billId,projectId,stockName,materialInfoId,materialName,MT1,MT2,MT3,materialType,spec,unit,price,inQtty,inAmt,outQtty,outAmt,addQtty,addAmt from v_mtrlBill_full;

-- the stock details 278-279: the ledger rows, summed per material (name) and stock by their definitions
CREATE VIEW v_mtrlStockDetById AS
select stockDate,materialInfoId,materialName,MT1,MT2,MT3,spec,unit,stockName,projectId,inQtty,inAmt,outQtty,outAmt,addQtty,addAmt from v_mtrlBill_full;

CREATE VIEW v_mtrlStockDetByName AS
select stockDate,materialName,MT1,MT2,MT3,unit,stockName,projectId,inQtty,inAmt,outQtty,outAmt,addQtty,addAmt from v_mtrlBill_full;
