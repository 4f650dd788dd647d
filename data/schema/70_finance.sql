-- finance bills: payments with their settled bills and loan offsets, loans and repayments

CREATE TABLE payOut (
  payOutId TEXT(30) NOT NULL PRIMARY KEY,
  payOutDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  projDetId LONG,
  PPId TEXT(30),
  consSite TEXT(255),
  contId TEXT(30),
  contType TEXT(30),
  providerId TEXT(20),
  provider TEXT(100),
  titleName TEXT(50),
  costName TEXT(50),
  payType TEXT(20),
  accountId TEXT(20),
  payOutValue CURRENCY,
  ttlCgAgnst CURRENCY,
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE payOutDet (
  payOutDetId COUNTER NOT NULL PRIMARY KEY,
  payOutId TEXT(30),
  lendId TEXT(30),
  lendValue CURRENCY,
  chgAgnst CURRENCY,
  memo TEXT(255)
);

CREATE TABLE lend (
  lendId TEXT(30) NOT NULL PRIMARY KEY,
  lendDate DATETIME,
  lendType TEXT(10),
  providerId TEXT(20),
  provider TEXT(100),
  orgType TEXT(20),
  projectId TEXT(20),
  projectName TEXT(100),
  payType TEXT(20),
  accountId TEXT(20),
  lendValue CURRENCY,
  useInfo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE repay (
  repayId TEXT(30) NOT NULL PRIMARY KEY,
  repayDate DATETIME,
  repayType TEXT(10),
  lendId TEXT(30),
  providerId TEXT(20),
  provider TEXT(100),
  orgType TEXT(20),
  projectId TEXT(20),
  projectName TEXT(100),
  payType TEXT(20),
  accountId TEXT(20),
  repayValue CURRENCY,
  interest CURRENCY,
  totalAmount CURRENCY,
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE INDEX ix_payOutDet1_bill ON payOutDet1 (billId);
CREATE INDEX ix_payOutDet1_pay ON payOutDet1 (payOutId);
CREATE INDEX ix_payOutDet_lend ON payOutDet (lendId);
CREATE INDEX ix_payOutDet_pay ON payOutDet (payOutId);
CREATE INDEX ix_repay_lend ON repay (lendId);
