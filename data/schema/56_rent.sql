-- the rent-in module: contracts with their price lists (rent, compensation, surcharges), the stop
-- bill, the return's compensation rows and the bills' surcharges; the rent-out family (batch, return
-- with compensation, settlement and stop bills); the daily prices per settlement

CREATE TABLE riContract (
  riContractId TEXT(30) NOT NULL PRIMARY KEY,
  signDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  providerId TEXT(20),
  provider TEXT(100),
  dayCountType TEXT(20),
  beginDate DATETIME,
  endDate DATETIME,
  foregift CURRENCY,
  isEnd TEXT(4),
  isAudited LONG DEFAULT 1,
  memo TEXT(255),
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE RIPriceDet (
  RIPriceDetId COUNTER NOT NULL PRIMARY KEY,
  riContractId TEXT(30),
  materialName TEXT(100),
  rentPriceUnit TEXT(10),
  rentPrice CURRENCY,
  planQtty DOUBLE,
  riPriceMemo TEXT(255)
);

CREATE TABLE RISolPriceDet (
  RISolPriceDetId COUNTER NOT NULL PRIMARY KEY,
  riContractId TEXT(30),
  solatiumId LONG,
  solatiumName TEXT(50),
  dmMtrlId TEXT(20),
  dmMtrlName TEXT(100),
  dmMtrlSpec TEXT(50),
  dmQRate DOUBLE,
  solatiumUnit TEXT(10),
  solatiumPrice CURRENCY,
  solPriceMemo TEXT(255)
);

CREATE TABLE RISurPriceDet (
  RISurPriceDetId COUNTER NOT NULL PRIMARY KEY,
  riContractId TEXT(30),
  surchargeId LONG,
  surchargeName TEXT(50),
  surchargeUnit TEXT(10),
  surchargePrice CURRENCY,
  surPriceMemo TEXT(255)
);

-- surcharges booked on the rent-in and the return bills
CREATE TABLE RISurchargeDet (
  RISurchargeDetId COUNTER NOT NULL PRIMARY KEY,
  rentInId TEXT(30),
  surchargeId LONG,
  surchargeName TEXT(50),
  surchargePrice CURRENCY,
  surchargeQtty DOUBLE,
  surchargeUnit TEXT(10),
  surchargeAmt CURRENCY
);

CREATE TABLE RIRSurchargeDet (
  RIRSurchargeDetId COUNTER NOT NULL PRIMARY KEY,
  RIReturnId TEXT(30),
  surchargeId LONG,
  surchargeName TEXT(50),
  surchargePrice CURRENCY,
  surchargeQtty DOUBLE,
  surchargeUnit TEXT(10),
  surchargeAmt CURRENCY
);

CREATE TABLE RIStopBill (
  RIStopBillId TEXT(30) NOT NULL PRIMARY KEY,
  stopBillDate DATETIME,
  riContractId TEXT(30),
  projectId TEXT(20),
  projectName TEXT(100),
  provider TEXT(100),
  beginDate DATETIME,
  endDate DATETIME,
  stopReason TEXT(255),
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE RIRSolatiumDet (
  RIRSolatiumDetId COUNTER NOT NULL PRIMARY KEY,
  RIReturnId TEXT(30),
  solatiumId LONG,
  solatiumName TEXT(100),
  dmMtrlId TEXT(20),
  dmMtrlName TEXT(100),
  dmMtrlSpec TEXT(50),
  dmPiece DOUBLE,
  dmQRate DOUBLE,
  dmQtty DOUBLE,
  solatiumPrice CURRENCY,
  solatiumUnit TEXT(10),
  solatiumAmt CURRENCY,
  isLost TEXT(4)
);

CREATE TABLE mtrlRO (
  ROId TEXT(30) NOT NULL PRIMARY KEY,
  roContractId TEXT(30),
  RODate DATETIME,
  operator TEXT(20)
);

CREATE TABLE mtrlRODet (
  mtrlRODetId COUNTER NOT NULL PRIMARY KEY,
  ROId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  outPiece DOUBLE,
  outQtty DOUBLE
);

CREATE TABLE ROReturn (
  ROReturnId TEXT(30) NOT NULL PRIMARY KEY,
  roContractId TEXT(30),
  ROReturnDate DATETIME,
  operator TEXT(20)
);

CREATE TABLE ROReturnDet (
  ROReturnDetId COUNTER NOT NULL PRIMARY KEY,
  ROReturnId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  inPiece DOUBLE,
  inQtty DOUBLE
);

CREATE TABLE RORSolatiumDet (
  RORSolatiumDetId COUNTER NOT NULL PRIMARY KEY,
  ROReturnId TEXT(30),
  dmMtrlId TEXT(20),
  dmMtrlName TEXT(100),
  dmMtrlSpec TEXT(50),
  dmPiece DOUBLE,
  dmQtty DOUBLE,
  isLost TEXT(4)
);

CREATE TABLE ROSettle (
  ROSettleId TEXT(30) NOT NULL PRIMARY KEY,
  roContractId TEXT(30),
  endDate DATETIME,
  operator TEXT(20)
);

CREATE TABLE ROStopBill (
  ROStopBillId TEXT(30) NOT NULL PRIMARY KEY,
  roContractId TEXT(30),
  beginDate DATETIME,
  endDate DATETIME,
  operator TEXT(20)
);

-- the daily rent prices per settlement ("new": the contract's next settlement)
CREATE TABLE v_riDayPrice (
  RISettleId TEXT(30),
  riContractId TEXT(30),
  materialName TEXT(100),
  rentPriceUnit TEXT(10),
  rentPrice CURRENCY,
  planQtty DOUBLE,
  riPriceMemo TEXT(200)
);

CREATE INDEX ix_RIRSolatiumDet_bill ON RIRSolatiumDet (RIReturnId);
CREATE INDEX ix_RIPriceDet_cont ON RIPriceDet (riContractId);
CREATE INDEX ix_RISolPriceDet_cont ON RISolPriceDet (riContractId);
CREATE INDEX ix_RISurPriceDet_cont ON RISurPriceDet (riContractId);
CREATE INDEX ix_RISurchargeDet_bill ON RISurchargeDet (rentInId);
CREATE INDEX ix_RIRSurchargeDet_bill ON RIRSurchargeDet (RIReturnId);
CREATE INDEX ix_mtrlRODet_bill ON mtrlRODet (ROId);
CREATE INDEX ix_ROReturnDet_bill ON ROReturnDet (ROReturnId);
CREATE INDEX ix_RORSolatiumDet_bill ON RORSolatiumDet (ROReturnId);
CREATE INDEX ix_mtrlRentInDet_bill ON mtrlRentInDet (rentInId);
CREATE INDEX ix_RIReturnDet_bill ON RIReturnDet (RIReturnId);
