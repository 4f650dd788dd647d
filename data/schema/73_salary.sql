-- Salaries: adjustments, rewards and punishments, head-office and project salary bills with their
-- rows and the allocation of the head-office salary over projects.
CREATE TABLE salaryAdjust (
  adjustId TEXT(30) NOT NULL PRIMARY KEY,
  staffId TEXT(20),
  staffName TEXT(20),
  adjustDate DATETIME,
  basicSalary CURRENCY,
  behinAdjSala CURRENCY,
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);
CREATE INDEX ix_salaryAdjust_staff ON salaryAdjust (staffId);

CREATE TABLE rewarAndPunish (
  rewarPunishId TEXT(30) NOT NULL PRIMARY KEY,
  rewarPunishDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  staffId TEXT(20),
  staffName TEXT(20),
  rewarAmount CURRENCY,
  punishAmount CURRENCY,
  waivCondition TEXT(4),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);
CREATE INDEX ix_rewarAndPunish_staff ON rewarAndPunish (staffId);

CREATE TABLE staffSalary (
  staffSalaryId TEXT(30) NOT NULL PRIMARY KEY,
  salaryMonth TEXT(7),
  workDays LONG,
  isSettle TEXT(4),
  payDate DATETIME,
  slryAmount CURRENCY,
  payType TEXT(20),
  accountId TEXT(30),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE staffSalaryDet (
  staffSalaryDetId COUNTER NOT NULL PRIMARY KEY,
  staffSalaryId TEXT(30),
  projectId TEXT(20),
  projectName TEXT(100),
  staffId TEXT(20),
  staffName TEXT(20),
  bsSalary CURRENCY,
  attDays DOUBLE,
  daySalary CURRENCY,
  rlSalary CURRENCY,
  rewarAmount CURRENCY,
  punishAmount CURRENCY,
  shouldPaySlry CURRENCY,
  paySlry CURRENCY,
  isInUse TEXT(4),
  memo TEXT(255)
);
CREATE INDEX ix_staffSalaryDet_bill ON staffSalaryDet (staffSalaryId);
CREATE INDEX ix_staffSalaryDet_staff ON staffSalaryDet (staffId);

CREATE TABLE slryAllocatDet (
  slryAllocatDetId COUNTER NOT NULL PRIMARY KEY,
  staffSalaryId TEXT(30),
  projectId TEXT(20),
  projectName TEXT(100),
  allocPercent DOUBLE,
  allocAmount CURRENCY,
  memo TEXT(255)
);
CREATE INDEX ix_slryAllocatDet_bill ON slryAllocatDet (staffSalaryId);

CREATE TABLE projStaffSalary (
  staffSalaryId TEXT(30) NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  projectName TEXT(100),
  projDetId LONG,
  PPId TEXT(30),
  consSite TEXT(255),
  salaryMonth TEXT(7),
  workDays LONG,
  isSettle TEXT(4),
  payDate DATETIME,
  slryAmount CURRENCY,
  payType TEXT(20),
  accountId TEXT(30),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE projStaffSalaryDet (
  projStaffSalaryDetId COUNTER NOT NULL PRIMARY KEY,
  staffSalaryId TEXT(30),
  projectId TEXT(20),
  projectName TEXT(100),
  staffId TEXT(20),
  staffName TEXT(20),
  bsSalary CURRENCY,
  attDays DOUBLE,
  daySalary CURRENCY,
  rlSalary CURRENCY,
  rewarAmount CURRENCY,
  punishAmount CURRENCY,
  shouldPaySlry CURRENCY,
  paySlry CURRENCY,
  isInUse TEXT(4),
  memo TEXT(255)
);
CREATE INDEX ix_projStaffSalaryDet_bill ON projStaffSalaryDet (staffSalaryId);
CREATE INDEX ix_projStaffSalaryDet_staff ON projStaffSalaryDet (staffId);
