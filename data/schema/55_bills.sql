-- bills and plans of materials, contracts and subcontracts that the posting and control helpers read

CREATE TABLE mtrlInstock (
  instockId TEXT(30) NOT NULL PRIMARY KEY,
  inStockDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  subProjectId TEXT(30),
  providerId TEXT(20),
  provider TEXT(100),
  purContId TEXT(30),
  mtrlPurchaseId TEXT(30),
  transFee CURRENCY,
  totalAmount CURRENCY,
  mtrlFee CURRENCY,
  payRat DOUBLE,
  isInvt TEXT(4),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE mtrlInstockDetail (
  instockDetailId COUNTER NOT NULL PRIMARY KEY,
  instockId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  stockName TEXT(50),
  price CURRENCY,
  preInPrice CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  priceSumProj TEXT(20),
  priceSumDate DATETIME
);

-- the stock-in prices kept for the price statistics: per material over all its lines (sumKind 0,
-- projectId empty) and per project and material over the lines of the project's bills (sumKind 1),
-- the number of lines with a price and their sum. A line counted in them carries its bill's project
-- and date in priceSumProj and priceSumDate (priceSumProj null: not counted).
CREATE TABLE mtrlInPriceSum (
  mtrlInPriceSumId COUNTER NOT NULL PRIMARY KEY,
  sumKind LONG NOT NULL,
  projectId TEXT(20) NOT NULL,
  materialInfoId TEXT(20) NOT NULL,
  priceCount LONG,
  priceSum CURRENCY
);

CREATE TABLE initMtrlStock (
  initMtrlStockId COUNTER NOT NULL PRIMARY KEY,
  projectId TEXT(20),
  stockName TEXT(50),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  buyPrice CURRENCY,
  initQuantity DOUBLE,
  amount CURRENCY,
  initDate DATETIME,
  operator TEXT(20),
  isAudited LONG DEFAULT 1
);

CREATE TABLE mtrlReturnInstock (
  returnInstockId TEXT(30) NOT NULL PRIMARY KEY,
  mtrlReturnDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  subProjectId TEXT(30),
  subcontractorId TEXT(20),
  subcontractor TEXT(100),
  totalAmount CURRENCY,
  isInvt TEXT(4),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE mtrlReturnInstockDetail (
  returnInStockDetId COUNTER NOT NULL PRIMARY KEY,
  returnInstockId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  stockName TEXT(50),
  preInPrice CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255)
);

CREATE TABLE mtrlRefund (
  refundId TEXT(30) NOT NULL PRIMARY KEY,
  refundDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  subProjectId TEXT(30),
  providerId TEXT(20),
  provider TEXT(100),
  purContId TEXT(30),
  totalAmount CURRENCY,
  isInvt TEXT(4),
  isAudited LONG DEFAULT 1,
  payRat DOUBLE,
  inTime DATETIME,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE mtrlRefundDetail (
  refundDetailId COUNTER NOT NULL PRIMARY KEY,
  refundId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  stockName TEXT(50),
  price CURRENCY,
  preInPrice CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255)
);

CREATE TABLE mtrlConsume (
  consumeId TEXT(30) NOT NULL PRIMARY KEY,
  consumeDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  subProjectId TEXT(30),
  subcontractorId TEXT(20),
  subcontractor TEXT(100),
  totalAmount CURRENCY,
  isInvt TEXT(4),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE mtrlConsumeDetail (
  consumeDetailId COUNTER NOT NULL PRIMARY KEY,
  consumeId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  stockName TEXT(50),
  preInPrice CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255)
);

CREATE TABLE mtrlLoss (
  lossId TEXT(30) NOT NULL PRIMARY KEY,
  lossDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  totalAmount CURRENCY,
  isInvt TEXT(4),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE mtrlLossDetail (
  lossDetailId COUNTER NOT NULL PRIMARY KEY,
  lossId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  stockName TEXT(50),
  preInPrice CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  projDetId LONG,
  consSite TEXT(255)
);

CREATE TABLE mtrlMove (
  moveId TEXT(30) NOT NULL PRIMARY KEY,
  moveDate DATETIME,
  srcProjId TEXT(20),
  srcProjName TEXT(100),
  srcSubProjectId TEXT(30),
  srcStockName TEXT(50),
  srcProjDetId LONG,
  srcPPId TEXT(15),
  srcConsSite TEXT(255),
  desProjId TEXT(20),
  desProjName TEXT(100),
  desSubProjectId TEXT(30),
  desStockName TEXT(50),
  desProjDetId LONG,
  desPPId TEXT(15),
  desConsSite TEXT(255),
  projectId TEXT(20),
  totalAmount CURRENCY,
  isInvt TEXT(4),
  isAudited LONG DEFAULT 1,
  inTime DATETIME,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE mtrlMoveDetail (
  moveDetailId COUNTER NOT NULL PRIMARY KEY,
  moveId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  stockName TEXT(50),
  preInPrice CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE orgMtrlDelivery (
  orgMtrlDeliveryId TEXT(30) NOT NULL PRIMARY KEY,
  deliveryDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  subProjectId TEXT(30),
  totalAmount CURRENCY,
  memo TEXT(255),
  inTime DATETIME,
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE orgMtrlDeliveryDet (
  orgMtrlDeliveryDetId COUNTER NOT NULL PRIMARY KEY,
  orgMtrlDeliveryId TEXT(30),
  orgMaterialInfoId TEXT(20),
  orgMaterialName TEXT(100),
  orgSpec TEXT(50),
  orgUnit TEXT(10),
  stockName TEXT(50),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255)
);

CREATE TABLE mtrlRentIn (
  rentInId TEXT(30) NOT NULL PRIMARY KEY,
  rentInDate DATETIME,
  riContractId TEXT(30),
  projectId TEXT(20),
  projectName TEXT(100),
  providerId TEXT(20),
  provider TEXT(100),
  totalAmount CURRENCY,
  payRat DOUBLE,
  isInvt TEXT(4),
  memo TEXT(255),
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE mtrlRentInDet (
  rentInDetId COUNTER NOT NULL PRIMARY KEY,
  rentInId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  stockName TEXT(50),
  inPiece DOUBLE,
  qRate DOUBLE,
  inQtty DOUBLE
);

CREATE TABLE RIReturn (
  RIReturnId TEXT(30) NOT NULL PRIMARY KEY,
  RIReturnDate DATETIME,
  riContractId TEXT(30),
  projectId TEXT(20),
  projectName TEXT(100),
  providerId TEXT(20),
  provider TEXT(100),
  totalAmount CURRENCY,
  payRat DOUBLE,
  isInvt TEXT(4),
  memo TEXT(255),
  inTime DATETIME,
  operator TEXT(20)
);

CREATE TABLE RIReturnDet (
  RIReturnDetId COUNTER NOT NULL PRIMARY KEY,
  RIReturnId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  stockName TEXT(50),
  outPiece DOUBLE,
  qRate DOUBLE,
  outQtty DOUBLE
);

CREATE TABLE RISettle (
  RISettleId TEXT(30) NOT NULL PRIMARY KEY,
  riContractId TEXT(30),
  providerId TEXT(20),
  provider TEXT(100),
  projectId TEXT(20),
  projectName TEXT(100),
  dayCountType TEXT(20),
  rentSettleDate DATETIME,
  beginDate DATETIME,
  endDate DATETIME,
  rentSettleType TEXT(20),
  settleAmount CURRENCY,
  surchargeAmount CURRENCY,
  solatiumAmount CURRENCY,
  stopAmount CURRENCY,
  settleTotalAmount CURRENCY,
  payRat DOUBLE
);

CREATE TABLE mtrlPurCont (
  purContId TEXT(30) NOT NULL PRIMARY KEY,
  signDate DATETIME,
  projectId TEXT(20),
  providerId TEXT(20),
  provider TEXT(100),
  mtrlPurchaseId TEXT(30),
  projectName TEXT(100),
  payCtn TEXT(255),
  payCtnRat DOUBLE,
  contAmount CURRENCY,
  prePayOut CURRENCY,
  exeStatus TEXT(10),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE mtrlPurContDet (
  mtrlPurContDetId COUNTER NOT NULL PRIMARY KEY,
  purContId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE mtrlPurchasePlan (
  mtrlPurchaseId TEXT(30) NOT NULL PRIMARY KEY,
  declareDate DATETIME,
  projectId TEXT(20),
  tblName TEXT(30),
  mtrlFrwdPrcasId TEXT(30),
  projectName TEXT(100),
  totalAmt CURRENCY,
  totalAmount CURRENCY,
  exeStatus TEXT(10),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE mtrlPurchasePlanDet (
  mtrlPurchasePlanDetId COUNTER NOT NULL PRIMARY KEY,
  mtrlPurchaseId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  planAmt CURRENCY,
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255)
);

CREATE TABLE WJFrwdPrcasList (
  mtrlFrwdPrcasId TEXT(30) NOT NULL PRIMARY KEY,
  makeDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  exeStatus TEXT(10),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE WJFrwdPrcasListDet (
  mtrlFrwdPrcasListDetId COUNTER NOT NULL PRIMARY KEY,
  mtrlFrwdPrcasId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  projDetId LONG,
  consSite TEXT(255)
);

CREATE TABLE BCFrwdPrcasList (
  mtrlFrwdPrcasId TEXT(30) NOT NULL PRIMARY KEY,
  makeDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  exeStatus TEXT(10),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE BCFrwdPrcasListDet (
  mtrlFrwdPrcasListDetId COUNTER NOT NULL PRIMARY KEY,
  mtrlFrwdPrcasId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  projDetId LONG,
  consSite TEXT(255)
);

CREATE TABLE XCFrwdPrcasList (
  mtrlFrwdPrcasId TEXT(30) NOT NULL PRIMARY KEY,
  makeDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  exeStatus TEXT(10),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE XCFrwdPrcasListDet (
  mtrlFrwdPrcasListDetId COUNTER NOT NULL PRIMARY KEY,
  mtrlFrwdPrcasId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  projDetId LONG,
  consSite TEXT(255)
);

CREATE TABLE JLFrwdPrcasList (
  mtrlFrwdPrcasId TEXT(30) NOT NULL PRIMARY KEY,
  makeDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  exeStatus TEXT(10),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE JLFrwdPrcasListDet (
  mtrlFrwdPrcasListDetId COUNTER NOT NULL PRIMARY KEY,
  mtrlFrwdPrcasId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  projDetId LONG,
  consSite TEXT(255)
);

CREATE TABLE JGFrwdPrcasList (
  mtrlFrwdPrcasId TEXT(30) NOT NULL PRIMARY KEY,
  makeDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  exeStatus TEXT(10),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE JGFrwdPrcasListDet (
  mtrlFrwdPrcasListDetId COUNTER NOT NULL PRIMARY KEY,
  mtrlFrwdPrcasId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  projDetId LONG,
  consSite TEXT(255)
);

CREATE TABLE FBFrwdPrcasList (
  mtrlFrwdPrcasId TEXT(30) NOT NULL PRIMARY KEY,
  makeDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  exeStatus TEXT(10),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE FBFrwdPrcasListDet (
  mtrlFrwdPrcasListDetId COUNTER NOT NULL PRIMARY KEY,
  mtrlFrwdPrcasId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  projDetId LONG,
  consSite TEXT(255)
);

CREATE TABLE QTFrwdPrcasList (
  mtrlFrwdPrcasId TEXT(30) NOT NULL PRIMARY KEY,
  makeDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  exeStatus TEXT(10),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE QTFrwdPrcasListDet (
  mtrlFrwdPrcasListDetId COUNTER NOT NULL PRIMARY KEY,
  mtrlFrwdPrcasId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  projDetId LONG,
  consSite TEXT(255)
);

CREATE TABLE mtrlCostPlan (
  mtrlCPId TEXT(30) NOT NULL PRIMARY KEY,
  planDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  totalAmount CURRENCY,
  memo TEXT(255),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE mtrlCostPlanChg (
  mtrlCPChgId TEXT(30) NOT NULL PRIMARY KEY,
  planChgDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  totalAmount CURRENCY,
  memo TEXT(255),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE mtrlCostPlanChgDet (
  CPChgDetId COUNTER NOT NULL PRIMARY KEY,
  mtrlCPChgId TEXT(30),
  ctrlType TEXT(20),
  mtrlTypeId LONG,
  MTId TEXT(20),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  materialType TEXT(100),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE mtrlCostPlanDet (
  mtrlCostPlanDetId COUNTER NOT NULL PRIMARY KEY,
  mtrlCPId TEXT(30),
  ctrlType TEXT(20),
  mtrlTypeId LONG,
  MTId TEXT(20),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  materialType TEXT(100),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE projCont (
  projContId TEXT(30) NOT NULL PRIMARY KEY,
  contDate DATETIME,
  projectId TEXT(20),
  custId TEXT(20),
  contTtlAmt CURRENCY,
  projAdvAmt CURRENCY,
  isSettled TEXT(4),
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE projContDet (
  projContDetId COUNTER NOT NULL PRIMARY KEY,
  projContId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  projUnit TEXT(10),
  quantity DOUBLE,
  contAmt CURRENCY,
  spStatus TEXT(10)
);

CREATE TABLE projContChg (
  contChgId TEXT(30) NOT NULL PRIMARY KEY,
  contChgDate DATETIME,
  projContId TEXT(30),
  projectId TEXT(20),
  chgTtlAmt CURRENCY,
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE projContChgDet (
  contChgDetId COUNTER NOT NULL PRIMARY KEY,
  contChgId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  projUnit TEXT(10),
  quantity DOUBLE,
  chgAmt CURRENCY,
  spStatus TEXT(10)
);

CREATE TABLE projClaim (
  projClaimId TEXT(30) NOT NULL PRIMARY KEY,
  claimDate DATETIME,
  projContId TEXT(30),
  projectId TEXT(20),
  custId TEXT(20),
  claimant TEXT(20),
  claimTtlAmt CURRENCY,
  memo TEXT(255),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE projClaimDet (
  projClaimDetId COUNTER NOT NULL PRIMARY KEY,
  projClaimId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  projUnit TEXT(10),
  quantity DOUBLE,
  claimAmt CURRENCY
);

CREATE TABLE subletCont (
  subletContId TEXT(30) NOT NULL PRIMARY KEY,
  contDate DATETIME,
  projectId TEXT(20),
  subcontractorId TEXT(20),
  subletType TEXT(20),
  contType TEXT(20),
  payCtn TEXT(20),
  payCtnRat DOUBLE,
  contTtlAmt CURRENCY,
  prePayOut CURRENCY,
  isSettled TEXT(4),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE subletContSubProjDet (
  slCtSubProjDetId COUNTER NOT NULL PRIMARY KEY,
  subletContId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  projUnit TEXT(10),
  quantity DOUBLE,
  contAmt CURRENCY,
  spStatus TEXT(10)
);

CREATE TABLE subletContChg (
  subletContChgId TEXT(30) NOT NULL PRIMARY KEY,
  chgDate DATETIME,
  subletContId TEXT(30),
  projectId TEXT(20),
  contType TEXT(20),
  subletType TEXT(20),
  chgTtlAmt CURRENCY,
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE slCtSubProjChgDet (
  slCtSubProjChgDetId COUNTER NOT NULL PRIMARY KEY,
  subletContChgId TEXT(30),
  subletContId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  projUnit TEXT(10),
  quantity DOUBLE,
  chgAmt CURRENCY,
  spStatus TEXT(10)
);

CREATE TABLE subletPrg (
  subletPrgId TEXT(30) NOT NULL PRIMARY KEY,
  subletPrgDate DATETIME,
  subletContId TEXT(30),
  projectId TEXT(20),
  subcontractorId TEXT(20),
  ttlPrgAmt CURRENCY,
  preCumlTtlPrgAmt CURRENCY,
  cumlTtlPrgAmt CURRENCY,
  cumlTtlContAmt CURRENCY,
  cumlTtlAmtRat DOUBLE,
  payRat DOUBLE,
  inTime DATETIME,
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE subletPrgDet (
  subletPrgDetId COUNTER NOT NULL PRIMARY KEY,
  subletPrgId TEXT(30),
  viewDetID TEXT(50),
  subletContId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  projUnit TEXT(10),
  quantity DOUBLE,
  preCumlPrgQtty DOUBLE,
  prgQtty DOUBLE,
  cumlPrgQtty DOUBLE,
  cumlContQtty DOUBLE,
  preCumlPrgAmt CURRENCY,
  cumlPrgAmt CURRENCY,
  cumlContAmt CURRENCY,
  cumlAmtRat DOUBLE,
  prgAmt CURRENCY
);

CREATE TABLE subletSettle (
  subletSettleId TEXT(30) NOT NULL PRIMARY KEY,
  slSettleDate DATETIME,
  subletContId TEXT(30),
  projectId TEXT(20),
  subcontractorId TEXT(20),
  contTtlAmt CURRENCY,
  chgTtlAmt CURRENCY,
  settleTtlAmt CURRENCY,
  claimTtlAmt CURRENCY,
  cumlTtlPrgAmt CURRENCY,
  debtTtlAmt CURRENCY,
  payRat DOUBLE,
  inTime DATETIME,
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE subletSettleDet (
  subletSettleDetId COUNTER NOT NULL PRIMARY KEY,
  subletSettleId TEXT(30),
  subletContId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  contAmt CURRENCY,
  chgAmt CURRENCY,
  claimAmt CURRENCY,
  settleAmt CURRENCY,
  cumlPrgAmt CURRENCY,
  debtAmt CURRENCY
);

CREATE TABLE subletClaim (
  subletClaimId TEXT(30) NOT NULL PRIMARY KEY,
  claimDate DATETIME,
  subletContId TEXT(30),
  projectId TEXT(20),
  subcontractorId TEXT(20),
  claimant TEXT(50),
  claimTtlAmt CURRENCY,
  payRat DOUBLE,
  inTime DATETIME,
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE subletClaimDet (
  subletClaimDetId COUNTER NOT NULL PRIMARY KEY,
  subletClaimId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  projUnit TEXT(10),
  quantity DOUBLE,
  claimAmt CURRENCY
);

CREATE TABLE measureSubletCont (
  mesuSbltContId TEXT(30) NOT NULL PRIMARY KEY,
  contDate DATETIME,
  projectId TEXT(20),
  providerId TEXT(20),
  provider TEXT(100),
  subletType TEXT(20),
  contType TEXT(20),
  payCtn TEXT(20),
  payCtnRat DOUBLE,
  contTtlAmt CURRENCY,
  prePayOut CURRENCY,
  isSettled TEXT(4),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE msuSbltCntSubProjDet (
  msuSbltCntSubProjDetId COUNTER NOT NULL PRIMARY KEY,
  mesuSbltContId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  projUnit TEXT(10),
  quantity DOUBLE,
  contAmt CURRENCY
);

CREATE TABLE measureSubletPrg (
  measureSubletPrgId TEXT(30) NOT NULL PRIMARY KEY,
  msuSltPrgDate DATETIME,
  mesuSbltContId TEXT(30),
  projectId TEXT(20),
  providerId TEXT(20),
  ttlPrgAmt CURRENCY,
  preCumlTtlPrgAmt CURRENCY,
  cumlTtlPrgAmt CURRENCY,
  cumlTtlContAmt CURRENCY,
  cumlTtlAmtRat DOUBLE,
  payRat DOUBLE,
  inTime DATETIME,
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE measureSubletPrgDet (
  msuSltPrgDetId COUNTER NOT NULL PRIMARY KEY,
  measureSubletPrgId TEXT(30),
  viewDetID TEXT(50),
  mesuSbltContId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  projUnit TEXT(10),
  quantity DOUBLE,
  preCumlPrgAmt CURRENCY,
  cumlPrgAmt CURRENCY,
  cumlContAmt CURRENCY,
  cumlAmtRat DOUBLE,
  prgAmt CURRENCY
);

CREATE TABLE mesuSbltSettle (
  mesuSbltSettleId TEXT(30) NOT NULL PRIMARY KEY,
  mesuSbltSettleDate DATETIME,
  mesuSbltContId TEXT(30),
  projectId TEXT(20),
  providerId TEXT(20),
  contTtlAmt CURRENCY,
  settleTtlAmt CURRENCY,
  cumlTtlPrgAmt CURRENCY,
  debtTtlAmt CURRENCY,
  payRat DOUBLE,
  inTime DATETIME,
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE mesuSbltSettleDet (
  mesuSbltSettleDetId COUNTER NOT NULL PRIMARY KEY,
  mesuSbltSettleId TEXT(30),
  mesuSbltContId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  contAmt CURRENCY,
  settleAmt CURRENCY,
  cumlPrgAmt CURRENCY,
  debtAmt CURRENCY
);

CREATE TABLE mtrlProcessCont (
  processContId TEXT(30) NOT NULL PRIMARY KEY,
  contDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  providerId TEXT(20),
  provider TEXT(100),
  payCtn TEXT(255),
  payCtnRat DOUBLE,
  contAmount CURRENCY,
  prePayOut CURRENCY,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE processOrgMtrlDet (
  processOrgMtrlDetId COUNTER NOT NULL PRIMARY KEY,
  processContId TEXT(30),
  orgMaterialInfoId TEXT(20),
  orgMaterialName TEXT(100),
  orgSpec TEXT(50),
  orgUnit TEXT(10),
  orgPrice CURRENCY,
  orgQuantity DOUBLE,
  orgAmount CURRENCY,
  memo TEXT(255)
);

CREATE TABLE processSubProjDet (
  processSubProjDetId COUNTER NOT NULL PRIMARY KEY,
  processContId TEXT(30),
  projectId TEXT(20),
  PPId TEXT(15),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE finishedDelivery (
  finisDeliveryId TEXT(30) NOT NULL PRIMARY KEY,
  finisDeliveryDate DATETIME,
  processContId TEXT(30),
  projectId TEXT(20),
  projectName TEXT(100),
  providerId TEXT(20),
  provider TEXT(100),
  totalAmount CURRENCY,
  payRat DOUBLE,
  memo TEXT(255),
  inTime DATETIME,
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE finishedDeliveryDet (
  finisDeliveryDetId COUNTER NOT NULL PRIMARY KEY,
  finisDeliveryId TEXT(30),
  processContId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE laborCostPlan (
  laborCPId TEXT(30) NOT NULL PRIMARY KEY,
  planDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  totalAmount CURRENCY,
  memo TEXT(255),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE laborCostPlanDet (
  costPlanDetId COUNTER NOT NULL PRIMARY KEY,
  laborCPId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  projUnit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE subletCostPlan (
  subletCPId TEXT(30) NOT NULL PRIMARY KEY,
  planDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  totalAmount CURRENCY,
  memo TEXT(255),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE subletCostPlanDet (
  costPlanDetId COUNTER NOT NULL PRIMARY KEY,
  subletCPId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  projUnit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE measureCostPlan (
  measureCPId TEXT(30) NOT NULL PRIMARY KEY,
  planDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  totalAmount CURRENCY,
  memo TEXT(255),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE measureCostPlanDet (
  costPlanDetId COUNTER NOT NULL PRIMARY KEY,
  measureCPId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  projUnit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE processCostPlan (
  processCPId TEXT(30) NOT NULL PRIMARY KEY,
  planDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  totalAmount CURRENCY,
  memo TEXT(255),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE processCostPlanDet (
  costPlanDetId COUNTER NOT NULL PRIMARY KEY,
  processCPId TEXT(30),
  projectId TEXT(20),
  projDetId LONG,
  PPId TEXT(15),
  consSite TEXT(255),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  projUnit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE manageCostPlan (
  manageCPId TEXT(30) NOT NULL PRIMARY KEY,
  planDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  totalAmount CURRENCY,
  memo TEXT(255),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE manageCostPlanDet (
  costPlanDetId COUNTER NOT NULL PRIMARY KEY,
  manageCPId TEXT(30),
  projectId TEXT(20),
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  projUnit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY,
  memo TEXT(255)
);

CREATE TABLE mtrlStockInvt (
  invtId TEXT(30) NOT NULL PRIMARY KEY,
  invtDate DATETIME,
  projectId TEXT(20),
  projectName TEXT(100),
  stockName TEXT(50),
  realTtlAmt CURRENCY,
  actTtlAmt CURRENCY,
  PLTtlAmt CURRENCY,
  inTime DATETIME,
  memo TEXT(255),
  isInvt TEXT(4),
  isAudited LONG DEFAULT 1,
  operator TEXT(20)
);

CREATE TABLE mtrlStockInvtDet (
  invtDetId COUNTER NOT NULL PRIMARY KEY,
  invtId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  preInPrice CURRENCY,
  realQtty DOUBLE,
  realAmt CURRENCY,
  actQtty DOUBLE,
  actAmt CURRENCY,
  PLQtty DOUBLE,
  PLAmt CURRENCY
);

CREATE TABLE subcontractor (
  subcontractorId TEXT(20) NOT NULL PRIMARY KEY,
  subcontractor TEXT(100),
  subletType TEXT(20),
  contact TEXT(20),
  mobile TEXT(20),
  phone TEXT(30),
  address TEXT(200),
  bank TEXT(100),
  bankAccount TEXT(50),
  pyHelperCode TEXT(20),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE subletContMtrlDet (
  subletContMtrlDetId COUNTER NOT NULL PRIMARY KEY,
  subletContId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  mtrlPrice CURRENCY,
  mtrlQtty DOUBLE,
  mtrlAmt CURRENCY,
  memo TEXT(255)
);

CREATE TABLE slCtMtrlChgDet (
  slCtMtrlChgDetId COUNTER NOT NULL PRIMARY KEY,
  subletContChgId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  mtrlPrice CURRENCY,
  mtrlQtty DOUBLE,
  mtrlChgAmt CURRENCY,
  memo TEXT(255)
);

CREATE INDEX ix_mtrlStockInvt_proj ON mtrlStockInvt (projectId, invtDate);
-- a material's highest and lowest price and its latest line in a project, and its lines not yet
-- counted in the kept sums, each found in one look-up (the lines of a material by the same indexes)
CREATE INDEX ix_mtrlInstockDetail_mtrl ON mtrlInstockDetail (materialInfoId, priceSumProj, price, instockId);
CREATE INDEX ix_mtrlInstockDetail_date ON mtrlInstockDetail (materialInfoId, priceSumProj, priceSumDate, instockId, instockDetailId DESC);
CREATE INDEX ix_mtrlInstockDetail_bill ON mtrlInstockDetail (instockId, materialInfoId);
CREATE INDEX ix_mtrlInstock_date ON mtrlInstock (inStockDate, instockId);
CREATE UNIQUE INDEX ix_mtrlInPriceSum_key ON mtrlInPriceSum (materialInfoId, sumKind, projectId);
-- a project's row of a material, written by the price statistics material by material
CREATE INDEX ix_projMtrlInfoDet_mtrl ON projMtrlInfoDet (projectId, materialInfoId);
-- the sub-project rows are looked up by project and name (one id per name), by project and id, by construction part
-- (the site text) and by bill, at every row a bill saves
CREATE INDEX ix_projContDet_name ON projContDet (projectId, subProjectName);
CREATE INDEX ix_projContDet_id ON projContDet (projectId, subProjectId);
CREATE INDEX ix_projContDet_part ON projContDet (projDetId);
CREATE INDEX ix_projContDet_bill ON projContDet (projContId);
CREATE INDEX ix_projContChgDet_name ON projContChgDet (projectId, subProjectName);
CREATE INDEX ix_projContChgDet_id ON projContChgDet (projectId, subProjectId);
CREATE INDEX ix_projContChgDet_part ON projContChgDet (projDetId);
CREATE INDEX ix_projClaimDet_name ON projClaimDet (projectId, subProjectName);
CREATE INDEX ix_projClaimDet_id ON projClaimDet (projectId, subProjectId);
CREATE INDEX ix_projClaimDet_part ON projClaimDet (projDetId);
CREATE INDEX ix_subletContSubProjDet_name ON subletContSubProjDet (projectId, subProjectName);
CREATE INDEX ix_subletContSubProjDet_id ON subletContSubProjDet (projectId, subProjectId);
CREATE INDEX ix_subletContSubProjDet_part ON subletContSubProjDet (projDetId);
CREATE INDEX ix_subletContSubProjDet_cont ON subletContSubProjDet (subletContId, subProjectName);
CREATE INDEX ix_slCtSubProjChgDet_name ON slCtSubProjChgDet (projectId, subProjectName);
CREATE INDEX ix_slCtSubProjChgDet_id ON slCtSubProjChgDet (projectId, subProjectId);
CREATE INDEX ix_subletClaimDet_name ON subletClaimDet (projectId, subProjectName);
CREATE INDEX ix_subletClaimDet_id ON subletClaimDet (projectId, subProjectId);
CREATE INDEX ix_subletClaimDet_part ON subletClaimDet (projDetId);
CREATE INDEX ix_slCtSubProjChgDet_part ON slCtSubProjChgDet (projDetId);
CREATE INDEX ix_slCtSubProjChgDet_cont ON slCtSubProjChgDet (subletContId, subProjectName);

-- the site text of a construction part is written into every line that names the part
CREATE INDEX ix_mtrlInstockDetail_part ON mtrlInstockDetail (projDetId);
CREATE INDEX ix_mtrlConsumeDetail_part ON mtrlConsumeDetail (projDetId);
CREATE INDEX ix_mtrlLossDetail_part ON mtrlLossDetail (projDetId);
CREATE INDEX ix_mtrlPurchasePlanDet_part ON mtrlPurchasePlanDet (projDetId);
CREATE INDEX ix_processSubProjDet_part ON processSubProjDet (projDetId);
CREATE INDEX ix_orgMtrlDeliveryDet_part ON orgMtrlDeliveryDet (projDetId);
CREATE INDEX ix_finishedDeliveryDet_part ON finishedDeliveryDet (projDetId);

-- a contract's progress bills and changes by date (the date checks of a save), their rows by bill; the
-- progress rows in their order of entry (as the postings read them) with what the progress auto-load
-- sums, so that it reads the index alone
CREATE INDEX ix_subletPrg_cont ON subletPrg (subletContId, subletPrgDate);
CREATE INDEX ix_subletPrgDet_bill ON subletPrgDet (subletPrgId, subletPrgDetId, viewDetID, prgQtty, prgAmt);
CREATE INDEX ix_subletContChg_cont ON subletContChg (subletContId, chgDate);
CREATE INDEX ix_slCtSubProjChgDet_bill ON slCtSubProjChgDet (subletContChgId);
