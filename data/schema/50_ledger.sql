-- derived ledgers written by the posting helpers, and the configuration records they read

CREATE TABLE v_spiBill (
  tblName TEXT(30),
  billDate DATETIME,
  billType TEXT(50),
  billId TEXT(30),
  totalAmount CURRENCY,
  settleAmt CURRENCY,
  balanceAmt CURRENCY,
  custId TEXT(20),
  projectId TEXT(20)
);

CREATE TABLE v_spoBill (
  tblName TEXT(30),
  billDate DATETIME,
  billType TEXT(50),
  billId TEXT(30),
  totalAmount CURRENCY,
  settleAmt CURRENCY,
  balanceAmt CURRENCY,
  busOrgId TEXT(20),
  projectId TEXT(20)
);

-- The day books' stored rows: balance and soBalance hold the running balance within the row's day
-- (from the day's first row on); the row's period dbPeriod is its month (DayBookPeriod,
-- app/PostingHelpers.h). dayBookOpening holds each period's opening per book, account ('' in the cash
-- book) and project ('' for the book's balance): the sum of the earlier periods; dayBookDayOpening each
-- day's opening within its period: the sum of the period's earlier days. The readers' views
-- v_cashDayBook and v_depositDayBook (data/views/50_ledger.sql) add the three (docs/daybook.md).
CREATE TABLE cashDayBookRow (
  cashDayBookId COUNTER NOT NULL PRIMARY KEY,
  dayBookDate DATETIME,
  inTime DATETIME,
  dayBookOrder LONG,
  digest TEXT(200),
  billId TEXT(30),
  debit CURRENCY,
  crebit CURRENCY,
  balance CURRENCY,
  tblName TEXT(30),
  projectId TEXT(20),
  projectName TEXT(100),
  soBalance CURRENCY,
  dbPeriod LONG
);

CREATE TABLE depositDayBookRow (
  depositDayBookId COUNTER NOT NULL PRIMARY KEY,
  accountId TEXT(20),
  dayBookDate DATETIME,
  inTime DATETIME,
  dayBookOrder LONG,
  digest TEXT(200),
  billId TEXT(30),
  settleMode TEXT(20),
  debit CURRENCY,
  crebit CURRENCY,
  balance CURRENCY,
  tblName TEXT(30),
  projectId TEXT(20),
  projectName TEXT(100),
  soBalance CURRENCY,
  dbPeriod LONG
);

CREATE TABLE dayBookOpening (
  dayBookOpeningId COUNTER NOT NULL PRIMARY KEY,
  bookName TEXT(30) NOT NULL,
  accountId TEXT(20) NOT NULL,
  projectId TEXT(20) NOT NULL,
  dbPeriod LONG NOT NULL,
  opening CURRENCY
);

CREATE TABLE dayBookDayOpening (
  dayBookDayOpeningId COUNTER NOT NULL PRIMARY KEY,
  bookName TEXT(30) NOT NULL,
  accountId TEXT(20) NOT NULL,
  projectId TEXT(20) NOT NULL,
  dbPeriod LONG NOT NULL,
  dayBookDate DATETIME NOT NULL,
  opening CURRENCY
);

CREATE TABLE v_mtrlBill (
  mtrlBillId COUNTER NOT NULL PRIMARY KEY,
  tblName TEXT(30),
  stockDate DATETIME,
  billType TEXT(50),
  billId TEXT(30),
  inQtty DOUBLE,
  outQtty DOUBLE,
  addQtty DOUBLE,
  materialInfoId TEXT(20),
  projectId TEXT(20),
  stockName TEXT(50),
  materialname TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  amount CURRENCY
);

CREATE TABLE v_consSiteCost (
  consSiteCostId COUNTER NOT NULL PRIMARY KEY,
  tblName TEXT(30),
  costDate DATETIME,
  billType TEXT(50),
  billId TEXT(30),
  billDetId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  measureCost CURRENCY,
  slLbCost CURRENCY,
  soLbCost CURRENCY,
  laborCost CURRENCY,
  subletCost CURRENCY,
  mtrlFee CURRENCY,
  mtrlProcess CURRENCY,
  manageFee CURRENCY,
  otherCost CURRENCY,
  taxFee CURRENCY,
  actCost CURRENCY,
  SPOValue CURRENCY,
  POValue CURRENCY,
  SPIValue CURRENCY,
  PIValue CURRENCY,
  consOPValue CURRENCY
);
-- a bill's cost rows go by its id when it is changed or removed
CREATE INDEX ix_consSiteCost_bill ON v_consSiteCost (billId);

CREATE TABLE v_daySubProjCost (
  daySubProjCostId COUNTER NOT NULL PRIMARY KEY,
  tblName TEXT(30),
  costDate DATETIME,
  billType TEXT(50),
  billId TEXT(30),
  projectId TEXT(20),
  subProjectId TEXT(30),
  measureCost CURRENCY,
  slLbCost CURRENCY,
  soLbCost CURRENCY,
  laborCost CURRENCY,
  subletCost CURRENCY,
  mtrlFee CURRENCY,
  mtrlProcess CURRENCY,
  manageFee CURRENCY,
  otherCost CURRENCY,
  taxFee CURRENCY,
  actCost CURRENCY,
  SPOValue CURRENCY,
  POValue CURRENCY,
  SPIValue CURRENCY,
  PIValue CURRENCY,
  consOPValue CURRENCY
);

CREATE TABLE v_dayProjCost (
  dayProjCostId COUNTER NOT NULL PRIMARY KEY,
  tblName TEXT(30),
  costDate DATETIME,
  billType TEXT(50),
  billId TEXT(30),
  projectId TEXT(20),
  measureCost CURRENCY,
  slLbCost CURRENCY,
  soLbCost CURRENCY,
  laborCost CURRENCY,
  subletCost CURRENCY,
  mtrlFee CURRENCY,
  mtrlProcess CURRENCY,
  manageFee CURRENCY,
  otherCost CURRENCY,
  taxFee CURRENCY,
  actCost CURRENCY,
  SPOValue CURRENCY,
  POValue CURRENCY,
  SPIValue CURRENCY,
  PIValue CURRENCY,
  consOPValue CURRENCY
);
-- a bill's cost rows go by its id when it is changed or removed
CREATE INDEX ix_dayProjCost_bill ON v_dayProjCost (billId);

-- the rent ledgers (movements, stop and settlement rows per contract and material) and the
-- settlements' snapshots of the rows still open
CREATE TABLE v_RISettle (
  tblId COUNTER NOT NULL PRIMARY KEY,
  tblName TEXT(30),
  thisDate DATETIME,
  billOrder LONG,
  forSettle TEXT(30),
  billType TEXT(50),
  billId TEXT(30),
  billDetId TEXT(40),
  contractId TEXT(30),
  mtrlId TEXT(20),
  mtrlName TEXT(100),
  spec TEXT(50),
  nextDate DATETIME,
  outPiece DOUBLE,
  outQtty DOUBLE,
  inPiece DOUBLE,
  inQtty DOUBLE,
  onrentPiece DOUBLE,
  onrentQtty DOUBLE,
  surplusPiece DOUBLE,
  surplusQtty DOUBLE,
  corrpdDate DATETIME,
  corrpdBillId TEXT(30),
  corrpdDetId TEXT(40),
  copyInQtty DOUBLE,
  copyOnrentPiece DOUBLE,
  copyOnrentQtty DOUBLE,
  copySurplusPiece DOUBLE,
  copySurplusQtty DOUBLE
);

CREATE TABLE v_ROSettle (
  tblId COUNTER NOT NULL PRIMARY KEY,
  tblName TEXT(30),
  thisDate DATETIME,
  billOrder LONG,
  forSettle TEXT(30),
  billType TEXT(50),
  billId TEXT(30),
  billDetId TEXT(40),
  contractId TEXT(30),
  mtrlId TEXT(20),
  mtrlName TEXT(100),
  spec TEXT(50),
  nextDate DATETIME,
  outPiece DOUBLE,
  outQtty DOUBLE,
  inPiece DOUBLE,
  inQtty DOUBLE,
  onrentPiece DOUBLE,
  onrentQtty DOUBLE,
  surplusPiece DOUBLE,
  surplusQtty DOUBLE,
  corrpdDate DATETIME,
  corrpdBillId TEXT(30),
  corrpdDetId TEXT(40),
  copyInQtty DOUBLE,
  copyOnrentPiece DOUBLE,
  copyOnrentQtty DOUBLE,
  copySurplusPiece DOUBLE,
  copySurplusQtty DOUBLE
);

CREATE TABLE v_RISettle_copy (
  tblName TEXT(30),
  thisDate DATETIME,
  billOrder LONG,
  forSettle TEXT(30),
  billType TEXT(50),
  billId TEXT(30),
  billDetId TEXT(40),
  contractId TEXT(30),
  mtrlId TEXT(20),
  mtrlName TEXT(100),
  spec TEXT(50),
  nextDate DATETIME,
  outPiece DOUBLE,
  outQtty DOUBLE,
  inPiece DOUBLE,
  inQtty DOUBLE,
  onrentPiece DOUBLE,
  onrentQtty DOUBLE,
  surplusPiece DOUBLE,
  surplusQtty DOUBLE,
  corrpdDate DATETIME,
  corrpdBillId TEXT(30),
  corrpdDetId TEXT(40),
  copyInQtty DOUBLE,
  copyOnrentPiece DOUBLE,
  copyOnrentQtty DOUBLE,
  copySurplusPiece DOUBLE,
  copySurplusQtty DOUBLE,
  copyForSettle TEXT(30)
);

CREATE TABLE v_ROSettle_copy (
  tblName TEXT(30),
  thisDate DATETIME,
  billOrder LONG,
  forSettle TEXT(30),
  billType TEXT(50),
  billId TEXT(30),
  billDetId TEXT(40),
  contractId TEXT(30),
  mtrlId TEXT(20),
  mtrlName TEXT(100),
  spec TEXT(50),
  nextDate DATETIME,
  outPiece DOUBLE,
  outQtty DOUBLE,
  inPiece DOUBLE,
  inQtty DOUBLE,
  onrentPiece DOUBLE,
  onrentQtty DOUBLE,
  surplusPiece DOUBLE,
  surplusQtty DOUBLE,
  corrpdDate DATETIME,
  corrpdBillId TEXT(30),
  corrpdDetId TEXT(40),
  copyInQtty DOUBLE,
  copyOnrentPiece DOUBLE,
  copyOnrentQtty DOUBLE,
  copySurplusPiece DOUBLE,
  copySurplusQtty DOUBLE,
  copyForSettle TEXT(30)
);

CREATE TABLE mtrlManageCfg (
  mtrlManageCfgId COUNTER NOT NULL PRIMARY KEY,
  stockNumUse TEXT(4),
  stockBy TEXT(20),
  lessStLower TEXT(10),
  overStUpper TEXT(10),
  instockUse TEXT(4),
  instockPrice TEXT(10),
  instockQtty TEXT(10),
  purContUse TEXT(4),
  purContPrice TEXT(10),
  purContQtty TEXT(10),
  purPlanUse TEXT(4),
  purPlanPrice TEXT(10),
  purPlanQtty TEXT(10),
  prcasListUse TEXT(4),
  prcasListQtty TEXT(10),
  costWay TEXT(20),
  unplanned TEXT(10),
  mrpMtrlFrom TEXT(20)
);

CREATE TABLE costPlanCfg (
  costPlanCfgId COUNTER NOT NULL PRIMARY KEY,
  laborUse TEXT(4),
  laborPrice TEXT(10),
  laborAmt TEXT(10),
  subletUse TEXT(4),
  subletPrice TEXT(10),
  subletAmt TEXT(10),
  sltContUse TEXT(4),
  sltContPrice TEXT(10),
  sltContAmt TEXT(10),
  measureUse TEXT(4),
  measurePrice TEXT(10),
  measureAmt TEXT(10),
  msuContUse TEXT(4),
  msuContPrice TEXT(10),
  msuContAmt TEXT(10),
  processUse TEXT(4),
  processPrice TEXT(10),
  processQtty TEXT(10),
  finishUse TEXT(4),
  finishPrice TEXT(10),
  finishQtty TEXT(10),
  manage TEXT(10)
);

CREATE TABLE v_mtrlCostPlan (
  mtrlCostPlanRowId COUNTER NOT NULL PRIMARY KEY,
  billId TEXT(30),
  billDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  ctrlType TEXT(20),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  materialType TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE projMtrlInfo (
  projectId TEXT(20) NOT NULL PRIMARY KEY,
  projectName TEXT(100),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE projMtrlInfoDet (
  projMtrlInfoDetId COUNTER NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  preInPrice CURRENCY,
  maxPrice CURRENCY,
  minPrice CURRENCY,
  avgPrice CURRENCY,
  isInvt TEXT(4),
  stockLower DOUBLE,
  stockUpper DOUBLE,
  currStock DOUBLE
);

CREATE TABLE payOutDet1 (
  payOutDet1Id COUNTER NOT NULL PRIMARY KEY,
  payOutId TEXT(30),
  billId TEXT(30),
  tblName TEXT(30),
  billType TEXT(50),
  ttlAmt CURRENCY,
  payAmt CURRENCY
);

-- The day books' rows: by day and order (the book in order, a day's rows for a posting, date ranges
-- with or without a project: the period is the day's month, so a day's search needs no index of its
-- own), by project, by bill.
CREATE INDEX ix_cashDayBook_date ON cashDayBookRow (dayBookDate, dayBookOrder, projectId);
CREATE INDEX ix_cashDayBook_bill ON cashDayBookRow (billId);
CREATE INDEX ix_cashDayBook_proj ON cashDayBookRow (projectId, dbPeriod, dayBookDate, dayBookOrder);
CREATE INDEX ix_depositDayBook_date ON depositDayBookRow (accountId, dayBookDate, dayBookOrder);
CREATE INDEX ix_depositDayBook_proj ON depositDayBookRow (accountId, projectId, dbPeriod, dayBookDate, dayBookOrder);
CREATE INDEX ix_depositDayBook_bill ON depositDayBookRow (billId);
CREATE INDEX ix_depositDayBook_dateProj ON depositDayBookRow (dayBookDate, projectId);
CREATE UNIQUE INDEX ix_dayBookOpening_key ON dayBookOpening (bookName, accountId, projectId, dbPeriod);
CREATE UNIQUE INDEX ix_dayBookDayOpening_key ON dayBookDayOpening (bookName, accountId, projectId, dbPeriod, dayBookDate);
CREATE INDEX ix_spiBill_bill ON v_spiBill (billId);
CREATE INDEX ix_spoBill_bill ON v_spoBill (billId);
CREATE INDEX ix_mtrlBill_mtrl ON v_mtrlBill (materialInfoId, projectId, stockName);
CREATE INDEX ix_mtrlBill_bill ON v_mtrlBill (billId);
CREATE INDEX ix_mtrlBill_date ON v_mtrlBill (stockDate);
CREATE INDEX ix_mtrlBill_tblBill ON v_mtrlBill (tblName, billId);
CREATE INDEX ix_mtrlCostPlan_mtrl ON v_mtrlCostPlan (projectId, materialInfoId);
CREATE INDEX ix_mtrlCostPlan_bill ON v_mtrlCostPlan (billId);
CREATE INDEX ix_RISettle_pos ON v_RISettle (contractId, mtrlName, thisDate, billOrder);
CREATE INDEX ix_RISettle_bill ON v_RISettle (billId);
CREATE INDEX ix_RISettle_settle ON v_RISettle (forSettle);
CREATE INDEX ix_RISettle_corrpd ON v_RISettle (corrpdBillId);
CREATE INDEX ix_RISettle_open ON v_RISettle (contractId, mtrlName, tblName, sgn(surplusQtty), thisDate, billOrder);
CREATE INDEX ix_ROSettle_pos ON v_ROSettle (contractId, mtrlName, thisDate, billOrder);
CREATE INDEX ix_ROSettle_bill ON v_ROSettle (billId);
CREATE INDEX ix_ROSettle_settle ON v_ROSettle (forSettle);
CREATE INDEX ix_ROSettle_corrpd ON v_ROSettle (corrpdBillId);
CREATE INDEX ix_ROSettle_open ON v_ROSettle (contractId, mtrlName, tblName, sgn(surplusQtty), thisDate, billOrder);
CREATE INDEX ix_RISettleCopy_settle ON v_RISettle_copy (forSettle, contractId, mtrlName);
CREATE INDEX ix_ROSettleCopy_settle ON v_ROSettle_copy (forSettle, contractId, mtrlName);
