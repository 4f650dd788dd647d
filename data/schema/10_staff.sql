-- tables of the module

CREATE TABLE biDept (
  biDeptId COUNTER NOT NULL PRIMARY KEY,
  deptName TEXT(50),
  manager TEXT(20),
  viceManager TEXT(20),
  phone TEXT(30),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE staffPost (
  staffPostId COUNTER NOT NULL PRIMARY KEY,
  postName TEXT(30),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE staff (
  staffId TEXT(20) NOT NULL PRIMARY KEY,
  staffName TEXT(20),
  sex TEXT(4),
  deptName TEXT(50),
  postName TEXT(30),
  projectId TEXT(20),
  projectName TEXT(100),
  isIncumbency TEXT(4),
  isInUse TEXT(4),
  birthday DATETIME,
  idCardNo TEXT(20),
  mobile TEXT(20),
  phone TEXT(30),
  address TEXT(100),
  entryDate DATETIME,
  leaveDate DATETIME,
  basicSalary CURRENCY,
  cardNO BIGINT,
  fpNO BIGINT,
  pyHelperCode TEXT(20),
  memo TEXT(255),
  photo LONGBINARY,
  photoFExt TEXT(10),
  operator TEXT(20)
);

CREATE TABLE staffEdu (
  staffEduId COUNTER NOT NULL PRIMARY KEY,
  staffId TEXT(20),
  startDate DATETIME,
  endDate DATETIME,
  school TEXT(100),
  major TEXT(50),
  degree TEXT(20),
  memo TEXT(255)
);

CREATE TABLE staffJob (
  staffJobId COUNTER NOT NULL PRIMARY KEY,
  staffId TEXT(20),
  jobStartDate DATETIME,
  jobEndDate DATETIME,
  company TEXT(100),
  position TEXT(50),
  jobMemo TEXT(255)
);

-- attendance types: a daily window "HH:MM"-"HH:MM" each
CREATE TABLE staffAttCfg (
  staffAttCfgId COUNTER NOT NULL PRIMARY KEY,
  staffAttType TEXT(30),
  enrolWay TEXT(30),
  beginTime TEXT(8),
  endTime TEXT(8),
  attDays DOUBLE,
  isInUse TEXT(4),
  memo TEXT(255),
  operator TEXT(20)
);

-- attendance records: one per person, day and type (booked by the punch handler or by hand)
CREATE TABLE staffAtt (
  staffAttId COUNTER NOT NULL PRIMARY KEY,
  staffId TEXT(20),
  staffName TEXT(20),
  staffAttType TEXT(30),
  attDateTime DATETIME,
  attDays DOUBLE,
  projectId TEXT(20),
  projectName TEXT(100),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE INDEX ix_staff_cardNO ON staff (cardNO);
CREATE INDEX ix_staff_fpNO ON staff (fpNO);
CREATE INDEX ix_staffAtt_staffType ON staffAtt (staffId, staffAttType);
