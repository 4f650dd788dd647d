-- the sub-budgets of a tender budget (prjBudget), one row per sub-budget
CREATE TABLE prjBudgetDet1 (
  prjBudgetDet1Id COUNTER NOT NULL PRIMARY KEY,
  subBudgetName TEXT(50),
  projectId TEXT(20),
  subMtrlAmont CURRENCY,
  subPersonAmont CURRENCY,
  subEquipAmont CURRENCY,
  subOtherCoust CURRENCY,
  subPrice CURRENCY,
  subQuantity DOUBLE
);

-- the quotas of the sub-budgets
CREATE TABLE prjBudgetDet2 (
  prjBudgetDet2Id COUNTER NOT NULL PRIMARY KEY,
  quotaId TEXT(20),
  quotaLevel TEXT(30),
  subBudgetName TEXT(50),
  projectId TEXT(20),
  quotaPrice CURRENCY,
  quotaQuantity DOUBLE,
  profitRate DOUBLE
);

-- main materials left out of a budget quota's valuation
CREATE TABLE mtrlNoValuate (
  mtrlNoValuateId COUNTER NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  subBudgetName TEXT(50),
  quotaId TEXT(20),
  materialInfoId TEXT(20)
);

-- quotas made in a tender budget, beside the catalogue's quotaInfo
CREATE TABLE newQuotaInfo (
  newQuotaId TEXT(20) NOT NULL PRIMARY KEY,
  newQuotaName TEXT(50),
  unit TEXT(10),
  quotaPrice CURRENCY,
  newQuotaType TEXT(30),
  mtrlCost CURRENCY,
  laborCost CURRENCY,
  equipCost CURRENCY,
  otherCost CURRENCY,
  levelName TEXT(30),
  processSpecif TEXT(255)
);
