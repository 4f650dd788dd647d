-- opening balances of a project: receivables, payables, cash, bank deposits and cost accounting

CREATE TABLE initSPI (
  initId COUNTER NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  providerId TEXT(20),
  initPayInAmt CURRENCY,
  initDate DATETIME,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE initSPO (
  initId COUNTER NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  providerId TEXT(20),
  initPayOutAmt CURRENCY,
  initDate DATETIME,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE initCash (
  initCashId COUNTER NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  projectName TEXT(100),
  initCash CURRENCY,
  initDate DATETIME,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE initDeposit (
  initDepositId COUNTER NOT NULL PRIMARY KEY,
  accountId TEXT(20),
  projectId TEXT(20),
  projectName TEXT(100),
  initDeposit CURRENCY,
  initDate DATETIME,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE initProjectStat (
  initProjectStatId COUNTER NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  projectName TEXT(100),
  actCost CURRENCY,
  laborCost CURRENCY,
  soLbCost CURRENCY,
  slLbCost CURRENCY,
  mtrlFee CURRENCY,
  subletCost CURRENCY,
  mtrlProcess CURRENCY,
  measureCost CURRENCY,
  manageFee CURRENCY,
  otherCost CURRENCY,
  taxFee CURRENCY,
  initDate DATETIME,
  memo TEXT(255),
  operator TEXT(20)
);
