-- tables of the module

CREATE TABLE custType (
  custTypeId COUNTER NOT NULL PRIMARY KEY,
  custType TEXT(30),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE workGroup (
  workGroupId TEXT(20) NOT NULL PRIMARY KEY,
  workGroup TEXT(50),
  leader TEXT(20),
  mobile TEXT(20),
  workType TEXT(20),
  isAudited LONG,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE quotaInfo (
  quotaId TEXT(20) NOT NULL PRIMARY KEY,
  quotaName TEXT(100),
  unit TEXT(10),
  quotaType TEXT(30),
  levelName TEXT(30),
  mtrlCost CURRENCY,
  laborCost CURRENCY,
  equipCost CURRENCY,
  otherCost CURRENCY,
  profitRate DOUBLE,
  quotaPrice CURRENCY,
  processSpecif TEXT(255),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE quotaInfoDet (
  quotaInfoDetId COUNTER NOT NULL PRIMARY KEY,
  quotaId TEXT(20),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  lossRate DOUBLE,
  mtrlAmount CURRENCY
);

CREATE TABLE materialType (
  mtrlTypeId COUNTER NOT NULL PRIMARY KEY,
  MTId TEXT(20),
  materialType TEXT(100),
  MT1 TEXT(30),
  MT2 TEXT(30),
  MT3 TEXT(30),
  MT4 TEXT(30),
  MT5 TEXT(30),
  MT1No TEXT(3),
  MT2No TEXT(3),
  MT3No TEXT(3),
  MT4No TEXT(3),
  MT5No TEXT(3),
  mtPYHCode TEXT(30),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE materialInfo (
  materialInfoId TEXT(20) NOT NULL PRIMARY KEY,
  materialName TEXT(100),
  mtrlTypeId LONG,
  MTId TEXT(20),
  materialType TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  preInPrice CURRENCY,
  maxPrice CURRENCY,
  minPrice CURRENCY,
  avgPrice CURRENCY,
  stockLower DOUBLE,
  stockUpper DOUBLE,
  currStock DOUBLE,
  riMtrl TEXT(4),
  qRate DOUBLE,
  rentPriceUnit TEXT(10),
  isDamage TEXT(4),
  pyHelperCode TEXT(20),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE surchargeInfo (
  surchargeId COUNTER NOT NULL PRIMARY KEY,
  surchargeName TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE solatiumInfo (
  solatiumId COUNTER NOT NULL PRIMARY KEY,
  materialInfoId TEXT(20),
  materialName TEXT(100),
  solatiumName TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE stockInfo (
  stockInfoId COUNTER NOT NULL PRIMARY KEY,
  stockName TEXT(50),
  stockAddr TEXT(100),
  keeper TEXT(20),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE provider (
  providerId TEXT(20) NOT NULL PRIMARY KEY,
  provider TEXT(100),
  prvdType TEXT(20),
  contact TEXT(20),
  mobile TEXT(20),
  phone TEXT(30),
  address TEXT(200),
  bank TEXT(100),
  bankAccount TEXT(50),
  cardNO BIGINT,
  fpNO BIGINT,
  pyHelperCode TEXT(20),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE INDEX ix_provider_cardNO ON provider (cardNO);
CREATE INDEX ix_provider_fpNO ON provider (fpNO);

CREATE TABLE busOrg (
  busOrgId TEXT(20) NOT NULL PRIMARY KEY,
  businessOrg TEXT(100),
  orgType TEXT(30),
  contact TEXT(20),
  phone TEXT(30),
  address TEXT(200),
  bank TEXT(100),
  bankAccount TEXT(50),
  pyHelperCode TEXT(20),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE acnTitleType (
  acnTitleId TEXT(20) NOT NULL PRIMARY KEY,
  acnTitleName TEXT(50),
  titleType TEXT(10),
  costName TEXT(50),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE bankAccount (
  accountId TEXT(20) NOT NULL PRIMARY KEY,
  accountName TEXT(50),
  bankName TEXT(100),
  bankNo TEXT(50),
  initBalance CURRENCY,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE _tq_unit (
  unitId COUNTER NOT NULL PRIMARY KEY,
  unit TEXT(10),
  unitType TEXT(10)
);

CREATE TABLE quotaType (
  quotaTypeId COUNTER NOT NULL PRIMARY KEY,
  quotaType TEXT(30),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE levelManage (
  levelId COUNTER NOT NULL PRIMARY KEY,
  levelName TEXT(30),
  manageRate DOUBLE,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE sysInfo (
  sysInfoId COUNTER NOT NULL PRIMARY KEY,
  corpName TEXT(100),
  siteId TEXT(20),
  siteName TEXT(50),
  beMainSite TEXT(4),
  showFLInTitle TEXT(4),
  mTFldNameAlign TEXT(10),
  disFL TEXT(4),
  logoImg LONGBINARY,
  logoImgFExt TEXT(10),
  smsAcctId TEXT(50),
  smsPwd TEXT(255),
  scKey TEXT(100),
  distNum TEXT(10)
);

CREATE TABLE billInfo (
  billInfoId COUNTER NOT NULL PRIMARY KEY,
  doName TEXT(64),
  billName TEXT(64),
  enableAttach LONG
);

CREATE TABLE billAttach (
  billAttachId COUNTER NOT NULL PRIMARY KEY,
  doName TEXT(64),
  billType TEXT(64),
  billId TEXT(60),
  attachFile LONGBINARY,
  attachName TEXT(100),
  lastUploadDate DATETIME,
  operator TEXT(20)
);

CREATE TABLE billAudit (
  billAuditId COUNTER NOT NULL PRIMARY KEY,
  doName TEXT(64),
  billId TEXT(60),
  auditStep LONG,
  auditor TEXT(60),
  auditDate DATETIME,
  auditResult TEXT(20),
  mem1 TEXT(200)
);

CREATE TABLE kpUser (
  userID TEXT(20) NOT NULL PRIMARY KEY,
  password TEXT(32),
  userName TEXT(20),
  roleName TEXT(255),
  projectName MEMO,
  deptName TEXT(50),
  operator TEXT(20)
);

CREATE TABLE kpRole (
  roleId TEXT(20) NOT NULL PRIMARY KEY,
  roleName TEXT(50),
  projectName MEMO,
  operator TEXT(20)
);

-- attendance terminals; projectId is the branch (the branch data object's key field)
CREATE TABLE attMachineInfo (
  machineName TEXT(50) NOT NULL PRIMARY KEY,
  machineNum LONG,
  connWay TEXT(20),
  rate LONG,
  com TEXT(20),
  ipAddr TEXT(128),
  port LONG,
  projectId TEXT(20),
  projectName TEXT(100),
  memo TEXT(255),
  operator TEXT(20)
);
