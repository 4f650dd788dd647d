-- tables of the after-sales module

CREATE TABLE custCompl (
  complId TEXT(30) NOT NULL PRIMARY KEY,
  complDate DATETIME,
  custId TEXT(20),
  custName TEXT(100),
  projectId TEXT(20),
  projectName TEXT(100),
  complWay TEXT(20),
  complCtnt TEXT(255),
  receiver TEXT(20),
  planSolveDate DATETIME,
  factSolveDate DATETIME,
  solveCondit TEXT(10),
  memo TEXT(255),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE mainteRecord (
  mainteId TEXT(30) NOT NULL PRIMARY KEY,
  mainteDate DATETIME,
  complId TEXT(30),
  custId TEXT(20),
  custName TEXT(100),
  projectId TEXT(20),
  projectName TEXT(100),
  mainteCtnt TEXT(255),
  maintainer TEXT(20),
  mainteCost CURRENCY,
  mainteCondit TEXT(10),
  memo TEXT(255),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE aftSalSurv (
  aftSalSurvId TEXT(30) NOT NULL PRIMARY KEY,
  survDate DATETIME,
  custId TEXT(20),
  custName TEXT(100),
  projectId TEXT(20),
  projectName TEXT(100),
  satisfaction TEXT(10),
  remarks TEXT(255),
  isAudited LONG,
  operator TEXT(20)
);

CREATE INDEX ix_mainteRecord_compl ON mainteRecord (complId);
