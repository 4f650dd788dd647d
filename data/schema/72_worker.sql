-- Labour workers: day wages with their rows, work orders, workloads, payments and deductions.
CREATE TABLE workerDaySalary (
  workerDaySalaryId TEXT(30) NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  projectName TEXT(100),
  beginDate DATETIME,
  endDate DATETIME,
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE workerDaySalaryDet (
  workerDaySalaryDetId COUNTER NOT NULL PRIMARY KEY,
  workerDaySalaryId TEXT(30),
  staffId TEXT(20),
  staffName TEXT(50),
  daySalary CURRENCY,
  memo TEXT(255)
);
CREATE INDEX ix_workerDaySalaryDet_bill ON workerDaySalaryDet (workerDaySalaryId);
CREATE INDEX ix_workerDaySalaryDet_staff ON workerDaySalaryDet (staffId);

CREATE TABLE giveWork (
  giveWorkId TEXT(30) NOT NULL PRIMARY KEY,
  giveWorkDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  workContent TEXT(255),
  budgetAmount CURRENCY,
  gwPeon DOUBLE,
  gwJob CURRENCY,
  investSum CURRENCY,
  balance CURRENCY,
  projDetId LONG,
  PPId TEXT(30),
  consSite TEXT(255),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE workload (
  workLoadId COUNTER NOT NULL PRIMARY KEY,
  workDate DATETIME,
  staffId TEXT(20),
  staffName TEXT(50),
  projectId TEXT(20),
  projectName TEXT(100),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  peon DOUBLE,
  job CURRENCY,
  giveWorkId TEXT(30),
  projDetId LONG,
  PPId TEXT(30),
  consSite TEXT(255),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);
CREATE INDEX ix_workload_staff ON workload (projectId, staffId, workDate);
CREATE INDEX ix_workload_giveWork ON workload (giveWorkId);

CREATE TABLE payWorker (
  payWorkerId TEXT(30) NOT NULL PRIMARY KEY,
  payWorkerDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  staffId TEXT(20),
  staffName TEXT(50),
  payWorkerAmount CURRENCY,
  payType TEXT(20),
  accountId TEXT(20),
  projDetId LONG,
  PPId TEXT(30),
  consSite TEXT(255),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE deductWorker (
  deductWorkerId TEXT(30) NOT NULL PRIMARY KEY,
  deductDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  staffId TEXT(20),
  staffName TEXT(50),
  deductAmount CURRENCY,
  projDetId LONG,
  PPId TEXT(30),
  consSite TEXT(255),
  reason TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);
