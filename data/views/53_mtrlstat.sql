-- the project material statistics over the stored material queries, the stock ledger, the
-- planned-material register and the tax and other payments

-- the in/out/stock statistics: the movements without a period (the hookers give the row source
-- of the period: opening, movements and closing)
CREATE VIEW v_ps_mtrlIOByType AS
select tblName,detailId,billDate,projectId,projectName,materialType,unit,0 as beginQtty,0 as beginAmt,inQtty,inAmt,outQtty,outAmt,useQtty,useAmt,addQtty,addAmt from v_ps_mtrl;

CREATE VIEW v_ps_mtrlIOByTypeDet AS
select tblName,detailId,billDate,projectId,projectName,materialInfoId,materialName,materialType,spec,unit,0 as beginQtty,0 as beginAmt,inQtty,inAmt,outQtty,outAmt,useQtty,useAmt,addQtty,addAmt from v_ps_mtrl;

CREATE VIEW v_ps_mtrlIOById AS
select tblName,detailId,billDate,projectId,projectName,materialInfoId,materialName,MT1,MT2,MT3,spec,unit,0 as beginQtty,0 as beginAmt,inQtty,inAmt,outQtty,outAmt,useQtty,useAmt,addQtty,addAmt from v_ps_mtrl;

CREATE VIEW v_ps_mtrlIOByName AS
select tblName,detailId,billDate,projectId,projectName,materialName,MT1,MT2,MT3,unit,0 as beginQtty,0 as beginAmt,inQtty,inAmt,outQtty,outAmt,useQtty,useAmt,addQtty,addAmt from v_ps_mtrl;

-- the movement lines under them
CREATE VIEW v_ps_mtrlBill AS
select billId,billType,tblName,billDate,detailId,projectId,projectName,materialInfoId,materialName,materialType,MT1,MT2,MT3,spec,unit,price,inQtty,inAmt,outQtty,outAmt,useQtty,useAmt,addQtty,addAmt from v_ps_mtrl;

-- the use of material per project: by type, by number, by name; the lines with a use
CREATE VIEW v_ps_mtrlType AS
select projectId,projectName,materialType,sum(useQtty) as useQtty,sum(useAmt) as useAmt from v_ps_mtrl group by projectId,projectName,materialType;

CREATE VIEW v_ps_mtrlTypeDet AS
select projectId,materialType,materialInfoId,materialName,spec,unit,sum(useQtty) as useQtty,sum(useAmt) as useAmt from v_ps_mtrl group by projectId,materialType,materialInfoId,materialName,spec,unit;

CREATE VIEW v_ps_mtrlDet AS
select Format(billDate,'yyyy-mm') as useMonth,projectId,materialInfoId,sum(inQtty) as inQtty,sum(useQtty) as useQtty,sum(useAmt) as useAmt from v_ps_mtrl group by Format(billDate,'yyyy-mm'),projectId,materialInfoId;

CREATE VIEW v_ps_mtrlName AS
select projectId,projectName,materialName,unit,sum(useQtty) as useQtty,sum(useAmt) as useAmt from v_ps_mtrl group by projectId,projectName,materialName,unit;

CREATE VIEW v_ps_mtrlNameDet AS
select projectId,materialInfoId,materialName,spec,unit,sum(useQtty) as useQtty,sum(useAmt) as useAmt from v_ps_mtrl group by projectId,materialInfoId,materialName,spec,unit;

CREATE VIEW v_projMtrlCmpBill AS
select billId,billType,tblName,billDate,Format(billDate,'yyyy-mm') as useMonth,detailId,projectId,projectName,materialInfoId,materialName,materialType,spec,unit,price,useQtty,useAmt from v_ps_mtrl where useQtty<>0;

-- the use per project part
CREATE VIEW v_mtrlProjPartByMtrl AS
select projectId,projectName,materialInfoId,materialName,spec,unit,sum(useQtty) as useQtty,sum(useAmt) as useAmt from v_mtrlProjPart group by projectId,projectName,materialInfoId,materialName,spec,unit;

CREATE VIEW v_mtrlProjPartByMtrlDet AS
select projectId,materialInfoId,PPId,consSite,sum(useQtty) as useQtty,sum(useAmt) as useAmt from v_mtrlProjPart group by projectId,materialInfoId,PPId,consSite;

CREATE VIEW v_mtrlProjPartByPP AS
select projectId,projectName,PPId,consSite,sum(useQtty) as useQtty,sum(useAmt) as useAmt from v_mtrlProjPart group by projectId,projectName,PPId,consSite;

CREATE VIEW v_mtrlProjPartByPPDet AS
select projectId,PPId,materialInfoId,materialName,spec,unit,sum(useQtty) as useQtty,sum(useAmt) as useAmt from v_mtrlProjPart group by projectId,PPId,materialInfoId,materialName,spec,unit;

CREATE VIEW v_mtrlProjPartBill AS
select billId,billType,tblName,billDate,detailId,projectId,projectName,materialInfoId,materialName,spec,unit,PPId,consSite,price,useQtty,useAmt from v_mtrlProjPart;

-- the stock per project from the stock ledger
CREATE VIEW v_projMtrlStockById AS
select b.projectId,p.projectName,b.materialInfoId,b.materialname as materialName,b.spec,b.unit,sum(b.inQtty) as inQtty,sum(b.outQtty) as outQtty,sum(b.addQtty) as stockQtty from v_mtrlBill b left join project p on p.projectId=b.projectId group by b.projectId,p.projectName,b.materialInfoId,b.materialname,b.spec,b.unit;

CREATE VIEW v_projStockNameById AS
select projectId,materialInfoId,stockName,sum(inQtty) as inQtty,sum(outQtty) as outQtty,sum(addQtty) as stockQtty from v_mtrlBill group by projectId,materialInfoId,stockName;

CREATE VIEW v_projMtrlStockByName AS
select b.projectId,p.projectName,b.materialname as materialName,b.unit,sum(b.inQtty) as inQtty,sum(b.outQtty) as outQtty,sum(b.addQtty) as stockQtty from v_mtrlBill b left join project p on p.projectId=b.projectId group by b.projectId,p.projectName,b.materialname,b.unit;

CREATE VIEW v_projStockNameByName AS
select projectId,materialname as materialName,unit,stockName,sum(inQtty) as inQtty,sum(outQtty) as outQtty,sum(addQtty) as stockQtty from v_mtrlBill group by projectId,materialname,unit,stockName;

-- the planned-material register against the use
CREATE VIEW v_projMtrlCmpRows AS
select projectId,projectName,materialInfoId,materialName,spec,unit,quantity as planQtty,amount as planAmt,0 as useQtty,0 as useAmt from v_mtrlCostPlan
union all select projectId,projectName,materialInfoId,materialName,spec,unit,0,0,useQtty,useAmt from v_ps_mtrl;

CREATE VIEW v_projMtrlCmp AS
select projectId,max(projectName) as projectName,materialInfoId,max(materialName) as materialName,max(spec) as spec,max(unit) as unit,sum(planQtty) as planQtty,sum(planAmt) as planAmt,sum(useQtty) as useQtty,sum(useAmt) as useAmt,sum(planAmt)-sum(useAmt) as balanceAmt from v_projMtrlCmpRows group by projectId,materialInfoId;

CREATE VIEW v_projMtrlCmpDet AS
select Format(billDate,'yyyy-mm') as useMonth,projectId,materialInfoId,sum(useQtty) as useQtty,sum(useAmt) as useAmt from v_ps_mtrl where useQtty<>0 group by Format(billDate,'yyyy-mm'),projectId,materialInfoId;

-- the taxes and the other payments of the projects (approved bills)
CREATE VIEW v_ps_taxFee AS
select projectId,projectName,taxName,count(*) as billCount,sum(taxValue) as taxValue from taxFee where isAudited=1 group by projectId,projectName,taxName;

CREATE VIEW v_ps_taxFeeBill AS
select taxFeeId,payDate,projectId,taxName,payType,taxValue,memo from taxFee where isAudited=1;

CREATE VIEW v_ps_opo AS
select projectId,projectName,count(*) as billCount,sum(payValue) as payValue,sum(payedAmount) as payedAmount,sum(arrearAmount) as arrearAmount from otherPayOut where isAudited=1 and projectId is not null and projectId<>'' group by projectId,projectName;

CREATE VIEW v_ps_opoDet AS
select costName,projectId,count(*) as billCount,sum(payValue) as payValue,sum(payedAmount) as payedAmount,sum(arrearAmount) as arrearAmount from otherPayOut where isAudited=1 group by costName,projectId;

CREATE VIEW v_ps_opoBill AS
select payOutId,payDate,projectId,costName,provider,payValue,payedAmount,arrearAmount,memo from otherPayOut where isAudited=1;
