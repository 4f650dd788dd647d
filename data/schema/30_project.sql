-- tables of the module

CREATE TABLE project (
  projectId TEXT(20) NOT NULL PRIMARY KEY,
  projectName TEXT(100),
  custId TEXT(20),
  custName TEXT(100),
  projAddr TEXT(200),
  alStaffId TEXT(20),
  alStaffName TEXT(20),
  projStatus TEXT(10),
  isEnable TEXT(4),
  startDate DATETIME,
  endDate DATETIME,
  contAmt CURRENCY,
  useMtrlCtrl TEXT(4),
  useAuxMtrlCtrl TEXT(4),
  isAudited LONG DEFAULT 1,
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

-- the project staff list: managers and labour of a project
CREATE TABLE projPsnList (
  projPsnListId TEXT(20) NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  projectName TEXT(100),
  makeDate DATETIME,
  memo TEXT(255),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE projStaffDet (
  projStaffDetId COUNTER NOT NULL PRIMARY KEY,
  projPsnListId TEXT(20),
  staffId TEXT(20),
  staffName TEXT(20),
  postName TEXT(30),
  mobile TEXT(20),
  inDate DATETIME,
  outDate DATETIME,
  staffMemo TEXT(100)
);

CREATE TABLE projLaborDet (
  projLaborDetId COUNTER NOT NULL PRIMARY KEY,
  projPsnListId TEXT(20),
  laborName TEXT(20),
  lbType TEXT(10),
  workGroup TEXT(50),
  idCardNo TEXT(20),
  lbMobile TEXT(20),
  lbInDate DATETIME,
  lbOutDate DATETIME,
  lbMemo TEXT(100)
);

-- the project's cost-plan summary, one row per project
CREATE TABLE projCostPlan (
  projCPId TEXT(30) NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  projectName TEXT(100),
  contTtlAmt CURRENCY,
  PBLaborCost CURRENCY,
  PBMtrlFee CURRENCY,
  PBMtrlProcess CURRENCY,
  PBSubletCost CURRENCY,
  PBDirOtherCost CURRENCY,
  PBDirectCost CURRENCY,
  PBMeasureCost CURRENCY,
  PBManageFee CURRENCY,
  PBStipulFee CURRENCY,
  PBSpread CURRENCY,
  PBOtherCost CURRENCY,
  PBTtaxFee CURRENCY,
  PBCost CURRENCY,
  PBProfit CURRENCY,
  PBProfitRat DOUBLE,
  memo TEXT(255),
  isAudited LONG,
  operator TEXT(20)
);

-- supervision and acceptance of a project's work
CREATE TABLE superAccep (
  superAccepId TEXT(20) NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  projectName TEXT(100),
  accepDate DATETIME,
  accepStage TEXT(50),
  inspector TEXT(20),
  accepResult TEXT(10),
  memo TEXT(255),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE superAccepDet (
  superAccepDetId COUNTER NOT NULL PRIMARY KEY,
  superAccepId TEXT(20),
  checkItem TEXT(100),
  checkStandard TEXT(200),
  checkResult TEXT(10),
  rectifyDemand TEXT(200)
);

-- the guarantee repair bill of a finished project
CREATE TABLE guaraRepaiList (
  guaraRepaiId TEXT(20) NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  projectName TEXT(100),
  custName TEXT(100),
  finishDate DATETIME,
  guaraYears LONG,
  guaraEndDate DATETIME,
  designer TEXT(20),
  guaraCtnt TEXT(255),
  issueDate DATETIME,
  isAudited LONG,
  operator TEXT(20)
);

-- construction logs, one row per project and day
CREATE TABLE constructLog (
  constructLogId TEXT(40) NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  projectName TEXT(100),
  currDate DATETIME,
  amWeather TEXT(20),
  pmWeather TEXT(20),
  highTemp DOUBLE,
  lowTemp DOUBLE,
  workSchdl TEXT(500),
  existPro TEXT(500),
  quailtyPro TEXT(500),
  safePro TEXT(500),
  busFils TEXT(500),
  meetMinute TEXT(500),
  visaChange TEXT(500),
  mtrlAEqp TEXT(500),
  consTools TEXT(500),
  waterAEle TEXT(500)
);

-- tender budgets, one per budgeted project
CREATE TABLE prjBudget (
  projectId TEXT(20) NOT NULL PRIMARY KEY,
  projectName TEXT(100),
  custId TEXT(20),
  custName TEXT(100),
  designer TEXT(20),
  charger TEXT(20),
  mtrlAmont CURRENCY,
  personAmont CURRENCY,
  equipAmont CURRENCY,
  otherCoust CURRENCY,
  designCoust CURRENCY,
  chargeCoust CURRENCY,
  tax DOUBLE,
  discount DOUBLE,
  totalAmont CURRENCY
);

-- the work groups of a construction log (same projectId and currDate)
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
