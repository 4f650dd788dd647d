-- finance bills: receipts, other payments with their loan offsets, taxes and fees, withdrawals,
-- deposits, transfers, balance adjustments and debt relief

CREATE TABLE payIn (
  payInId TEXT(30) NOT NULL PRIMARY KEY,
  payInDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  projDetId LONG,
  PPId TEXT(30),
  consSite TEXT(255),
  providerId TEXT(20),
  provider TEXT(100),
  titleName TEXT(50),
  costName TEXT(50),
  payType TEXT(20),
  accountId TEXT(20),
  payInValue CURRENCY,
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE otherPayOut (
  payOutId TEXT(30) NOT NULL PRIMARY KEY,
  payDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  subProjectId TEXT(30),
  projDetId LONG,
  PPId TEXT(30),
  consSite TEXT(255),
  providerId TEXT(20),
  provider TEXT(100),
  titleName TEXT(50),
  costName TEXT(50),
  payValue CURRENCY,
  payedAmount CURRENCY,
  arrearAmount CURRENCY,
  ttlCgAgnst CURRENCY,
  payType TEXT(20),
  accountId TEXT(20),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE otherPayOutDet (
  otherPayOutDetId COUNTER NOT NULL PRIMARY KEY,
  payOutId TEXT(30),
  lendId TEXT(30),
  lendValue CURRENCY,
  chgAgnst CURRENCY,
  memo TEXT(255)
);

CREATE TABLE taxFee (
  taxFeeId TEXT(30) NOT NULL PRIMARY KEY,
  payDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  projDetId LONG,
  PPId TEXT(30),
  consSite TEXT(255),
  taxName TEXT(50),
  payType TEXT(20),
  accountId TEXT(20),
  taxValue CURRENCY,
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE collection (
  collectionId TEXT(30) NOT NULL PRIMARY KEY,
  collectionDate DATETIME,
  accountId TEXT(20),
  amount CURRENCY,
  projectId TEXT(20),
  projectName TEXT(100),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE deposit (
  depositId TEXT(30) NOT NULL PRIMARY KEY,
  depositDate DATETIME,
  accountId TEXT(20),
  amount CURRENCY,
  projectId TEXT(20),
  projectName TEXT(100),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE virement (
  virementId TEXT(30) NOT NULL PRIMARY KEY,
  virementDate DATETIME,
  vireAmount CURRENCY,
  srcAccountId TEXT(20),
  srcProjId TEXT(20),
  srcProjName TEXT(100),
  desAccountId TEXT(20),
  desProjId TEXT(20),
  desProjName TEXT(100),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE balanceAdjust (
  balanceAdjustId TEXT(30) NOT NULL PRIMARY KEY,
  adjustDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  adjustType TEXT(10),
  adjustAmount CURRENCY,
  adjustTarget TEXT(20),
  accountId TEXT(20),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE debtRelief (
  debtReliefId TEXT(30) NOT NULL PRIMARY KEY,
  debtDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  providerId TEXT(20),
  provider TEXT(100),
  debtAmount CURRENCY,
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE INDEX ix_otherPayOutDet_lend ON otherPayOutDet (lendId);
