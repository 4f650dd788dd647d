-- tables of the module

CREATE TABLE project (
  projectId TEXT(20) NOT NULL PRIMARY KEY,
  projectName TEXT(100),
  custId TEXT(20),
  custName TEXT(100),
  projAddr TEXT(200),
  alStaffName TEXT(20),
  projStatus TEXT(10),
  isEnable TEXT(4),
  startDate DATETIME,
  endDate DATETIME,
  contAmt CURRENCY,
  useMtrlCtrl TEXT(4),
  useAuxMtrlCtrl TEXT(4),
  isAudited LONG,
  pyHelperCode TEXT(20),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE projPartDet (
  projDetId COUNTER NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  PPId TEXT(15),
  PP1 TEXT(50),
  PP2 TEXT(50),
  PP3 TEXT(50),
  PP4 TEXT(50),
  PP5 TEXT(50),
  PP1No TEXT(3),
  PP2No TEXT(3),
  PP3No TEXT(3),
  PP4No TEXT(3),
  PP5No TEXT(3),
  partMemo TEXT(100)
);

CREATE TABLE constructLog (
  constructLogId TEXT(40) NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  projectName TEXT(100),
  currDate DATETIME,
  workSchdl MEMO,
  existPro MEMO,
  quailtyPro MEMO,
  safePro MEMO,
  busFils MEMO,
  meetMinute MEMO,
  visaChange MEMO,
  mtrlAEqp MEMO,
  consTools MEMO,
  waterAEle MEMO,
  amWeather TEXT(10),
  pmWeather TEXT(10),
  highTemp DOUBLE,
  lowTemp DOUBLE
);

CREATE TABLE workGroupLog (
  workGroupLogId COUNTER NOT NULL PRIMARY KEY,
  workGroup TEXT(50),
  totalNum TEXT(20),
  laborName TEXT(50),
  jionQtty DOUBLE,
  subProjectName TEXT(100) NOT NULL,
  consPos TEXT(100),
  consStatue TEXT(255),
  projectId TEXT(20),
  projectName TEXT(100),
  currDate DATETIME
);
