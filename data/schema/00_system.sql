-- System tables, users and rights, bill support and system information.

CREATE TABLE _tq_kpSys (
  dbVer TEXT(30) NOT NULL
);

-- stored parameter queries: the SQLite form of the statistics sources that take arguments
CREATE TABLE _tq_paramQry (
  qryName TEXT(64) NOT NULL PRIMARY KEY,
  qrySql MEMO
);

CREATE TABLE _tq_waitSyn (
  waitSynId COUNTER NOT NULL PRIMARY KEY,
  transID TEXT(36) NOT NULL,
  soID TEXT(50),
  orderInTrans LONG,
  opStmt MEMO,
  synStatus LONG DEFAULT 0,
  opTime DATETIME
);

CREATE TABLE _tq_opLog (
  opLogId COUNTER NOT NULL PRIMARY KEY,
  userID TEXT(20),
  userName TEXT(20),
  operation TEXT(50),
  doName TEXT(64),
  billID TEXT(64),
  opTime DATETIME DEFAULT Now()
);

CREATE TABLE _tq_userLog (
  userLogId COUNTER NOT NULL PRIMARY KEY,
  userID TEXT(20),
  userName TEXT(20),
  IsrcIP TEXT(40),
  srcIP TEXT(40),
  op TEXT(20),
  opRes TEXT(20),
  logDesc TEXT(255),
  logTime DATETIME DEFAULT Now()
);

CREATE TABLE _tq_auditCfg (
  auditCfgId COUNTER NOT NULL PRIMARY KEY,
  doName TEXT(64) NOT NULL,
  auditStep LONG,
  auditorType TEXT(30),
  dept TEXT(50),
  auditor MEMO
);

CREATE TABLE _tq_sysModCfg (
  sysModCfgId COUNTER NOT NULL PRIMARY KEY,
  doName TEXT(64) NOT NULL,
  getNoWay LONG DEFAULT 0,
  useSvAndPrint LONG DEFAULT 0,
  defPrintST LONG DEFAULT 1,
  enableAttach LONG DEFAULT 0,
  autoSMSToNextAuditor LONG DEFAULT 0
);

CREATE TABLE _tq_sysModCfgFlds (
  modCfgFldId COUNTER NOT NULL PRIMARY KEY,
  doName TEXT(64) NOT NULL,
  fldName TEXT(128),
  defFldCNName TEXT(128),
  ctmFldCNName TEXT(128),
  dataType TEXT(20),
  length TEXT(15),
  width TEXT(10),
  align TEXT(10),
  isMandatory TEXT(4),
  isShow TEXT(4),
  selectVals TEXT(255),
  defVal TEXT(64),
  isInpRO TEXT(4),
  isUpdRO TEXT(4),
  defFldCol TEXT(10),
  ctmFldCol TEXT(10),
  defFldRow TEXT(10),
  ctmFldRow TEXT(10),
  trigAutoLoad TEXT(4)
);

CREATE TABLE _tq_sysModDTCfg (
  modDTCfgId COUNTER NOT NULL PRIMARY KEY,
  doName TEXT(64) NOT NULL,
  dtName TEXT(64),
  dtCNName TEXT(64),
  ctmDtCNName TEXT(64),
  isShow TEXT(4),
  defRowCount LONG
);

CREATE TABLE _tq_stPrintCfg (
  stPrintCfgId COUNTER NOT NULL PRIMARY KEY,
  doName TEXT(64) NOT NULL,
  enableSTPrint LONG DEFAULT 0,
  printWhenSave LONG DEFAULT 0,
  dtRowPerRec LONG DEFAULT 0
);

CREATE TABLE _tq_stPrintFlds (
  stPrintFldId COUNTER NOT NULL PRIMARY KEY,
  doName TEXT(64) NOT NULL,
  fldOrder LONG,
  fldName TEXT(128)
);

CREATE TABLE _tq_attSTPrintFlds (
  attSTPrintFldId COUNTER NOT NULL PRIMARY KEY,
  doName TEXT(64) NOT NULL,
  fldOrder LONG,
  fldName TEXT(128)
);

CREATE TABLE _tq_remindTrans (
  transId TEXT(30) NOT NULL PRIMARY KEY,
  transType LONG,
  transStatus LONG,
  tipCtnt TEXT(50),
  timeType LONG,
  remTime TEXT(64),
  dateType LONG,
  remDate DATETIME,
  remDay TEXT(32),
  remMonth TEXT(32),
  title TEXT(64),
  field TEXT(128),
  matchWay TEXT(20),
  matchObj TEXT(64),
  userId TEXT(20)
);

CREATE TABLE _tq_baseInfoTable (
  tableName TEXT(64) NOT NULL PRIMARY KEY
);

CREATE TABLE _tq_reserved (
  tableName TEXT(64) NOT NULL PRIMARY KEY
);

CREATE TABLE kpRights (
  userId TEXT(20) NOT NULL,
  doName TEXT(64) NOT NULL,
  rights LONG
);

CREATE TABLE mydesktop (
  userId TEXT(20) NOT NULL,
  doName TEXT(64) NOT NULL,
  disOrder LONG
);

CREATE TABLE kpRoleRights (
  roleId TEXT(20) NOT NULL,
  doName TEXT(64) NOT NULL,
  rights LONG
);

CREATE TABLE billIDMap (
  tmpID TEXT(64) NOT NULL,
  formalID TEXT(64),
  tblName TEXT(64),
  keepID LONG DEFAULT 0
);

CREATE TABLE billAuditState (
  billAuditStateId COUNTER NOT NULL PRIMARY KEY,
  doName TEXT(64) NOT NULL,
  billId TEXT(60) NOT NULL,
  billDate DATETIME,
  auditStepCfged LONG,
  currAuditStep LONG,
  currAuditorType TEXT(30),
  currDept TEXT(50),
  currAuditor MEMO
);

CREATE UNIQUE INDEX ux_billAuditState_bill ON billAuditState (doName, billId);

CREATE TABLE msgTmpInfo (
  msgTmpId COUNTER NOT NULL PRIMARY KEY,
  msgType TEXT(30),
  msgCtnt TEXT(255)
);

CREATE TABLE idType (
  idType LONG NOT NULL PRIMARY KEY,
  vcTag TEXT(20),
  idTypeName TEXT(30)
);

CREATE TABLE idInfo (
  idInfoId COUNTER NOT NULL PRIMARY KEY,
  separater TEXT(4),
  separater_ TEXT(4)
);

-- the running numbers handed out per table and prefix (kept so that two connections never share one)
CREATE TABLE _tq_billIdSeq (
  seqKey TEXT(255) NOT NULL PRIMARY KEY,
  lastNo LONG
);

-- the workstations' call log of the telephone box, one row per call
CREATE TABLE phoneCalledRec (
  callID TEXT(40) NOT NULL PRIMARY KEY,
  selfCode TEXT(128),
  userName TEXT(20),
  callTime DATETIME,
  telNO TEXT(40),
  beginTalkTime DATETIME,
  waitTime LONG,
  endTalkTime DATETIME,
  talkTime LONG
);

-- the call recording settings (one row; without a row nothing is recorded)
CREATE TABLE _tq_phoneCalledCfg (
  isRec TEXT(4),
  oneFolderOneDay TEXT(4),
  audioFormat TEXT(10)
);
