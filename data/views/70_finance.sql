-- finance: the payment's detail queries, the payable bills and contracts it settles, the parties,
-- the payables by party and project, and the loan statistics

CREATE VIEW v_payOutDet1_dq AS
select b.payOutDet1Id,b.payOutId,a.payOutDate,a.projectId,a.projectName,a.providerId,a.provider,a.contId,a.isAudited,b.billId,b.tblName,b.billType,b.ttlAmt,b.payAmt from payOutDet1 b inner join payOut a on a.payOutId=b.payOutId;

CREATE VIEW v_payOutDet_dq AS
select b.payOutDetId,b.payOutId,a.payOutDate,a.projectId,a.projectName,a.providerId,a.provider,a.isAudited,b.lendId,b.lendValue,b.chgAgnst,b.memo from payOutDet b inner join payOut a on a.payOutId=b.payOutId;

-- the parties of the finance bills: business partners, subcontractors, suppliers and employees;
-- the supplier bills pick their suppliers here too (the rows of provider)
CREATE VIEW v_bus_org AS
select busOrgId as providerId,businessOrg as provider,iif(orgType is null or orgType='','往来单位',orgType) as orgType,contact,phone from busOrg union all select subcontractorId as providerId,subcontractor as provider,'分包商' as orgType,contact,phone from subcontractor union all select providerId,provider,'供应商' as orgType,contact,iif(phone is null or phone='',mobile,phone) as phone from provider union all select staffId as providerId,staffName as provider,'员工' as orgType,'' as contact,mobile as phone from staff;

-- employees' loans with what payments, other payments and repayments have settled of them
CREATE VIEW v_lendSettled AS
select lendId,sum(chgAgnst) as chgAgnst,sum(repayValue) as repayValue from (select lendId,chgAgnst,0 as repayValue from payOutDet union all select lendId,chgAgnst,0 from otherPayOutDet union all select lendId,0,repayValue from repay) u group by lendId;

CREATE VIEW v_staffLend AS
select a.lendId,a.lendDate,a.providerId,a.provider,a.projectId,a.projectName,a.lendValue,iif(o.chgAgnst is null,0,o.chgAgnst) as cumlChgAgnst,iif(o.repayValue is null,0,o.repayValue) as cumlRepay,iif(a.lendValue is null,0,a.lendValue)-iif(o.chgAgnst is null,0,o.chgAgnst)-iif(o.repayValue is null,0,o.repayValue) as unChgAgnst,a.useInfo from lend a left join v_lendSettled o on o.lendId=a.lendId where a.orgType='员工' and (a.lendType is null or a.lendType<>'借入');

-- the payable business bills of the eleven tables that payments settle
CREATE VIEW v_bizPayable AS
select instockId as billId,'mtrlInstock' as tblName,'材料采购' as billType,inStockDate as billDate,projectId,providerId,purContId as contId,totalAmount as ttlAmt,payRat from mtrlInstock
union all select rentInId,'mtrlRentIn','材料租入',rentInDate,projectId,providerId,riContractId,totalAmount,payRat from mtrlRentIn
union all select RIReturnId,'RIReturn','材料还租',RIReturnDate,projectId,providerId,riContractId,totalAmount,payRat from RIReturn
union all select RISettleId,'RISettle','材料租赁结算',rentSettleDate,projectId,providerId,riContractId,settleTotalAmount,payRat from RISettle
union all select subletClaimId,'subletClaim','分包索赔',claimDate,projectId,subcontractorId,subletContId,claimTtlAmt,payRat from subletClaim
union all select subletPrgId,'subletPrg','分包进度',subletPrgDate,projectId,subcontractorId,subletContId,ttlPrgAmt,payRat from subletPrg
union all select subletSettleId,'subletSettle','分包结算',slSettleDate,projectId,subcontractorId,subletContId,debtTtlAmt,payRat from subletSettle
union all select measureSubletPrgId,'measureSubletPrg','措施项目分包进度',msuSltPrgDate,projectId,providerId,mesuSbltContId,ttlPrgAmt,payRat from measureSubletPrg
union all select mesuSbltSettleId,'mesuSbltSettle','措施项目分包结算',mesuSbltSettleDate,projectId,providerId,mesuSbltContId,debtTtlAmt,payRat from mesuSbltSettle
union all select finisDeliveryId,'finishedDelivery','加工成品交付',finisDeliveryDate,projectId,providerId,processContId,totalAmount,payRat from finishedDelivery
union all select refundId,'mtrlRefund','材料退货',refundDate,projectId,providerId,purContId,totalAmount,payRat from mtrlRefund;

CREATE VIEW v_bizPaid AS
select billId,tblName,sum(payAmt) as payAmt from payOutDet1 group by billId,tblName;

-- the payable bills a payment may settle: those with an amount, with what is still open
CREATE VIEW v_businessInfo AS
select b.billId,b.tblName,b.billType,b.billDate,b.projectId,p.projectName,b.providerId,o.provider,b.contId,b.ttlAmt,iif(s.payAmt is null,0,s.payAmt) as payedAmt,iif(b.ttlAmt is null,0,b.ttlAmt)-iif(s.payAmt is null,0,s.payAmt) as unPayAmt,b.payRat from v_bizPayable b left join project p on p.projectId=b.projectId left join v_bus_org o on o.providerId=b.providerId left join v_bizPaid s on s.billId=b.billId and s.tblName=b.tblName where b.ttlAmt<>0;

-- the five contract kinds with their payable and paid totals
CREATE VIEW v_contKinds AS
select subletContId as contId,'分包合同' as contType,projectId,subcontractorId as providerId,cumlTtlContAmt as contAmount,payCtn,payCtnRat,isSettled from v_subletContInfo
union all select purContId,'材料采购合同',projectId,providerId,contAmount,'',payCtnRat,'否' from mtrlPurCont
union all select riContractId,'材料租赁合同',projectId,providerId,0,'',0,iif(isEnd='是','是','否') from riContract
union all select processContId,'材料加工合同',projectId,providerId,contAmount,payCtn,payCtnRat,'否' from mtrlProcessCont
union all select mesuSbltContId,'措施项目分包合同',projectId,providerId,contTtlAmt,payCtn,payCtnRat,isSettled from measureSubletCont;

CREATE VIEW v_contPayable AS
select contId,sum(ttlAmt) as ttlAmt from v_bizPayable where contId is not null group by contId;

CREATE VIEW v_contPaid AS
select contId,contType,sum(payOutValue) as payOutValue from payOut where contId is not null group by contId,contType;

CREATE VIEW v_contInfo AS
select c.contId,c.contType,c.projectId,p.projectName,c.providerId,o.provider,c.contAmount,iif(s.ttlAmt is null,0,s.ttlAmt) as cumlSPOAmt,iif(q.payOutValue is null,0,q.payOutValue) as cumlPOAmt,c.payCtn,c.payCtnRat,c.isSettled from v_contKinds c left join project p on p.projectId=c.projectId left join v_bus_org o on o.providerId=c.providerId left join v_contPayable s on s.contId=c.contId left join v_contPaid q on q.contId=c.contId and q.contType=c.contType;

-- payables (330): by party, by party and project, and the ledger rows
CREATE VIEW v_spo AS
select b.busOrgId,max(o.provider) as provider,max(o.orgType) as orgType,sum(b.totalAmount) as totalAmount,sum(b.settleAmt) as settleAmt,sum(b.balanceAmt) as balanceAmt from v_spoBill b left join v_bus_org o on o.providerId=b.busOrgId group by b.busOrgId;

CREATE VIEW v_spoProject AS
select b.projectId,max(p.projectName) as projectName,b.busOrgId,sum(b.totalAmount) as totalAmount,sum(b.settleAmt) as settleAmt,sum(b.balanceAmt) as balanceAmt from v_spoBill b left join project p on p.projectId=b.projectId group by b.busOrgId,b.projectId;

-- the loan and repayment bills by party (357, 359) and their rows (358, 360)
CREATE VIEW v_lendRepayBill AS
select 'lend' as tblName,lendId as billId,lendDate as billDate,'借款单' as billType,lendType as dealType,providerId,provider,orgType,projectId,projectName,payType,iif(lendType='借入',0,lendValue) as lendOut,iif(lendType='借入',lendValue,0) as lendIn,0 as repayIn,0 as repayOut,0 as interest,useInfo as memo from lend
union all select 'repay',repayId,repayDate,'还款单',repayType,providerId,provider,orgType,projectId,projectName,payType,0,0,iif(repayType='还出',0,repayValue),iif(repayType='还出',repayValue,0),interest,lendId from repay;

CREATE VIEW v_lendStat AS
select providerId,max(provider) as provider,max(orgType) as orgType,sum(lendOut) as lendOut,sum(repayIn) as repayIn,sum(lendOut)-sum(repayIn) as lendOutBal,sum(lendIn) as lendIn,sum(repayOut) as repayOut,sum(lendIn)-sum(repayOut) as lendInBal,sum(interest) as interest from v_lendRepayBill where orgType is null or orgType<>'员工' group by providerId;

CREATE VIEW v_staffLendAndRepayBill AS
select a.tblName,a.billId,a.billDate,a.billType,a.providerId,a.provider,a.projectId,a.projectName,a.payType,a.lendOut as lendValue,0 as chgAgnst,a.repayIn as repayValue,a.memo from v_lendRepayBill a where a.orgType='员工'
union all select 'payOut',b.payOutId,b.payOutDate,'付款单冲抵',l.providerId,l.provider,b.projectId,b.projectName,'',0,b.chgAgnst,0,b.lendId from v_payOutDet_dq b inner join lend l on l.lendId=b.lendId where l.orgType='员工';

CREATE VIEW v_staffLendStat AS
select providerId,max(provider) as provider,sum(lendValue) as lendValue,sum(chgAgnst) as chgAgnst,sum(repayValue) as repayValue,sum(lendValue)-sum(chgAgnst)-sum(repayValue) as unChgAgnst from v_staffLendAndRepayBill group by providerId;
