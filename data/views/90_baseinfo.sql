-- views of the module

CREATE VIEW v_material1Type AS
select distinct MT1,MT1No,MT1No as MTId from materialType;

CREATE VIEW v_material2Type AS
select distinct MT2,MT1,MT2No,MTId from materialType where MT2 is not null and MT2<>'';

CREATE VIEW v_rentMtrlInfo AS
select * from materialInfo where riMtrl='是';

CREATE VIEW v_dmMtrlInfo AS
select * from materialInfo where riMtrl='是' and isDamage='是';

CREATE VIEW v_rentPriceUnit AS
select unitId,unit from _tq_unit where unitType='租赁计价';

CREATE VIEW v_surchargeUnit AS
select unitId,unit from _tq_unit where unitType='附加费计价';

CREATE VIEW v_orgType AS
select distinct orgType from busOrg where orgType is not null;

CREATE VIEW v_billAuditStateInfo AS
select billId,doName,billDate,auditStepCfged,currAuditStep,currAuditorType,currDept,currAuditor from billAuditState where currAuditStep<=auditStepCfged;

CREATE VIEW v_userInfo AS
select userID,userName,roleName,projectName,deptName from kpUser;

CREATE VIEW v_PrvdType AS
select distinct prvdType from provider where prvdType is not null;
