-- construction progress and completion settlements of the client contracts

CREATE TABLE projPrg (
  projPrgId TEXT(30) NOT NULL PRIMARY KEY,
  projPrgDate DATETIME,
  projContId TEXT(30),
  projectId TEXT(20),
  projectName TEXT(100),
  custId TEXT(20),
  ttlPrgAmt CURRENCY,
  preCumlTtlPrgAmt CURRENCY,
  cumlTtlPrgAmt CURRENCY,
  cumlTtlContAmt CURRENCY,
  cumlTtlAmtRat DOUBLE,
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE projPrgDet (
  projPrgDetId COUNTER NOT NULL PRIMARY KEY,
  projPrgId TEXT(30),
  projContId TEXT(30),
  projectId TEXT(20),
  viewDetID TEXT(30),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  projUnit TEXT(10),
  cumlContQtty DOUBLE,
  cumlContAmt CURRENCY,
  preCumlPrgQtty DOUBLE,
  prgQtty DOUBLE,
  cumlPrgQtty DOUBLE,
  preCumlPrgAmt CURRENCY,
  prgAmt CURRENCY,
  cumlPrgAmt CURRENCY,
  cumlAmtRat DOUBLE
);

CREATE TABLE projSettle (
  projSettleId TEXT(30) NOT NULL PRIMARY KEY,
  settleDate DATETIME,
  projContId TEXT(30),
  projectId TEXT(20),
  projectName TEXT(100),
  custId TEXT(20),
  contTtlAmt CURRENCY,
  chgTtlAmt CURRENCY,
  claimTtlAmt CURRENCY,
  settleTtlAmt CURRENCY,
  cumlTtlPrgAmt CURRENCY,
  debtTtlAmt CURRENCY,
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE projSettleDet (
  projSettleDetId COUNTER NOT NULL PRIMARY KEY,
  projSettleId TEXT(30),
  projContId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  projUnit TEXT(10),
  price CURRENCY,
  contAmt CURRENCY,
  chgAmt CURRENCY,
  claimAmt CURRENCY,
  settleAmt CURRENCY,
  cumlPrgAmt CURRENCY,
  debtAmt CURRENCY
);
