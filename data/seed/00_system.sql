-- Fixed rows of the template database. The initial system manager comes from
-- config/sys/initMgr (see docs/data.md); mktemplate writes that row itself.

insert into _tq_kpSys (dbVer) values ('2.5.0.0');

insert into sysInfo (corpName,siteId,siteName,beMainSite,showFLInTitle,mTFldNameAlign,disFL,logoImgFExt)
  values ('我的装饰公司','','','是','是','居中','否','');

insert into idType (idType,vcTag,idTypeName) values (1,'%Y%m%d','年月日');
insert into idType (idType,vcTag,idTypeName) values (2,'%y%m%d','年月日（两位年份）');
insert into idType (idType,vcTag,idTypeName) values (3,'%Y%m','年月');
insert into idType (idType,vcTag,idTypeName) values (4,'%y%m','年月（两位年份）');

insert into idInfo (separater,separater_) values ('','');

insert into project (projectId,projectName,projStatus,isEnable,isAudited,useMtrlCtrl,useAuxMtrlCtrl,operator)
  values ('00','公司总部','建设中','是',1,'否','否','');

insert into acnTitleType (acnTitleId,acnTitleName,titleType,costName) values ('KMBH-001','工程预付款收入','收入','工程预付款');
insert into acnTitleType (acnTitleId,acnTitleName,titleType,costName) values ('KMBH-002','工程进度款收入','收入','工程进度款');
insert into acnTitleType (acnTitleId,acnTitleName,titleType,costName) values ('KMBH-003','材料退货收入','收入','材料退货款');
insert into acnTitleType (acnTitleId,acnTitleName,titleType,costName) values ('KMBH-004','分包进度款支出','支出','分包进度款');
insert into acnTitleType (acnTitleId,acnTitleName,titleType,costName) values ('KMBH-005','分包预付款支出','支出','分包预付款');
insert into acnTitleType (acnTitleId,acnTitleName,titleType,costName) values ('KMBH-006','材料采购预付支出','支出','材料采购预付款');
insert into acnTitleType (acnTitleId,acnTitleName,titleType,costName) values ('KMBH-007','材料租赁押金支出','支出','材料租赁押金');
insert into acnTitleType (acnTitleId,acnTitleName,titleType,costName) values ('KMBH-008','加工预付款支出','支出','加工预付款');
insert into acnTitleType (acnTitleId,acnTitleName,titleType,costName) values ('KMBH-009','其他管理费支出','支出','其他管理费');
insert into acnTitleType (acnTitleId,acnTitleName,titleType,costName) values ('KMBH-010','措施费支出','支出','措施项目费');

insert into _tq_unit (unit,unitType) values ('米','计量');
insert into _tq_unit (unit,unitType) values ('平方米','计量');
insert into _tq_unit (unit,unitType) values ('立方米','计量');
insert into _tq_unit (unit,unitType) values ('个','计量');
insert into _tq_unit (unit,unitType) values ('吨','计量');
insert into _tq_unit (unit,unitType) values ('千克','计量');
insert into _tq_unit (unit,unitType) values ('元/天','租赁计价');
insert into _tq_unit (unit,unitType) values ('元/月','租赁计价');
insert into _tq_unit (unit,unitType) values ('元/次','附加费计价');

insert into _tq_baseInfoTable (tableName) values ('custType');
insert into _tq_baseInfoTable (tableName) values ('workGroup');
insert into _tq_baseInfoTable (tableName) values ('materialType');
insert into _tq_baseInfoTable (tableName) values ('materialInfo');
insert into _tq_baseInfoTable (tableName) values ('stockInfo');
insert into _tq_baseInfoTable (tableName) values ('busOrg');
insert into _tq_baseInfoTable (tableName) values ('acnTitleType');
insert into _tq_baseInfoTable (tableName) values ('bankAccount');
insert into _tq_baseInfoTable (tableName) values ('_tq_unit');
insert into _tq_baseInfoTable (tableName) values ('quotaType');
insert into _tq_baseInfoTable (tableName) values ('levelManage');
insert into _tq_baseInfoTable (tableName) values ('attMachineInfo');
insert into _tq_baseInfoTable (tableName) values ('staff');
insert into _tq_baseInfoTable (tableName) values ('customer');

insert into _tq_reserved (tableName) values ('kpRole');
insert into _tq_reserved (tableName) values ('kpRoleRights');
insert into _tq_reserved (tableName) values ('idType');
insert into _tq_reserved (tableName) values ('idInfo');
insert into _tq_reserved (tableName) values ('billInfo');
insert into _tq_reserved (tableName) values ('msgTmpInfo');
insert into _tq_reserved (tableName) values ('mydesktop');
insert into _tq_reserved (tableName) values ('mtrlManageCfg');
insert into _tq_reserved (tableName) values ('costPlanCfg');

-- the project cost statistics source fn_projectStat(untilDate,projType,minCost) on SQLite
insert into _tq_paramQry (qryName,qrySql) values ('fn_projectStat','select p.projectId,p.projectName,p.projStatus as projType,count(*) as costCount,sum(c.measureCost) as measureCost,sum(c.laborCost) as laborCost,sum(c.subletCost) as subletCost,sum(c.mtrlFee) as mtrlFee,sum(c.otherCost) as otherCost,sum(c.actCost) as actCost,a.untilDate,a.minCost from (select ? as untilDate,? as projType,? as minCost) a,project p inner join v_dayProjCost c on c.projectId=p.projectId where Left(c.costDate,10)<=a.untilDate and (a.projType='''' or p.projStatus=a.projType) group by p.projectId,p.projectName,p.projStatus,a.untilDate,a.minCost having a.minCost='''' or sum(c.actCost)>=Val(a.minCost)');

-- the material management configuration: purchase way, no controls
insert into mtrlManageCfg (stockNumUse,stockBy,lessStLower,overStUpper,instockUse,instockPrice,instockQtty,purContUse,purContPrice,purContQtty,purPlanUse,purPlanPrice,purPlanQtty,prcasListUse,prcasListQtty,costWay,unplanned,mrpMtrlFrom) values ('否','按公司库存数量','不做限制','不做限制','否','不做限制','不做限制','否','不做限制','不做限制','否','不做限制','不做限制','否','不做限制','采购时计入','不做限制','材料信息');
