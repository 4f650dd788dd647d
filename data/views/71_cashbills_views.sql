-- finance: the other payment's loan offsets and the transfer's account lookups

CREATE VIEW v_otherPayOutDet_dq AS
select b.otherPayOutDetId,b.payOutId,a.payDate,a.projectId,a.projectName,a.providerId,a.isAudited,b.lendId,b.lendValue,b.chgAgnst,b.memo from otherPayOutDet b inner join otherPayOut a on a.payOutId=b.payOutId;

CREATE VIEW v_accntForSrc AS
select accountId as srcAccountId,accountName,bankName from bankAccount;

CREATE VIEW v_accntForDes AS
select accountId as desAccountId,accountName,bankName from bankAccount;
