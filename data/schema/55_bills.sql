-- bills and plans of materials, contracts and subcontracts that the posting and control helpers read

CREATE TABLE mtrlInstock (
  instockId TEXT(30) NOT NULL PRIMARY KEY,
  instockDate DATETIME,
  projectId TEXT(20),
  busOrgId TEXT(20),
  purContId TEXT(30),
  ttlAmt CURRENCY,
  payRat DOUBLE,
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE mtrlInstockDetail (
  mtrlInstockDetailId COUNTER NOT NULL PRIMARY KEY,
  instockId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  stockName TEXT(50),
  price CURRENCY,
  preInPrice CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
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
  initDate DATETIME,
  operator TEXT(20)
);

CREATE TABLE mtrlReturnInstock (
  mtrlReturnInstockId TEXT(30) NOT NULL PRIMARY KEY,
  returnDate DATETIME,
  projectId TEXT(20),
  operator TEXT(20)
);

CREATE TABLE mtrlReturnInstockDetail (
  mtrlReturnInstockDetailId COUNTER NOT NULL PRIMARY KEY,
  mtrlReturnInstockId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  stockName TEXT(50),
  preInPrice CURRENCY,
  quantity DOUBLE
);

CREATE TABLE mtrlRefund (
  refundId TEXT(30) NOT NULL PRIMARY KEY,
  refundDate DATETIME,
  projectId TEXT(20),
  busOrgId TEXT(20),
  ttlAmt CURRENCY,
  payRat DOUBLE,
  operator TEXT(20)
);

CREATE TABLE mtrlRefundDetail (
  mtrlRefundDetailId COUNTER NOT NULL PRIMARY KEY,
  refundId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  stockName TEXT(50),
  price CURRENCY,
  preInPrice CURRENCY,
  quantity DOUBLE
);

CREATE TABLE mtrlConsume (
  mtrlConsumeId TEXT(30) NOT NULL PRIMARY KEY,
  consumeDate DATETIME,
  projectId TEXT(20),
  operator TEXT(20)
);

CREATE TABLE mtrlConsumeDetail (
  mtrlConsumeDetailId COUNTER NOT NULL PRIMARY KEY,
  mtrlConsumeId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  stockName TEXT(50),
  preInPrice CURRENCY,
  quantity DOUBLE,
  projDetId LONG,
  consSite TEXT(255)
);

CREATE TABLE mtrlLoss (
  mtrlLossId TEXT(30) NOT NULL PRIMARY KEY,
  lossDate DATETIME,
  projectId TEXT(20),
  operator TEXT(20)
);

CREATE TABLE mtrlLossDetail (
  mtrlLossDetailId COUNTER NOT NULL PRIMARY KEY,
  mtrlLossId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  stockName TEXT(50),
  preInPrice CURRENCY,
  quantity DOUBLE
);

CREATE TABLE mtrlMove (
  mtrlMoveId TEXT(30) NOT NULL PRIMARY KEY,
  moveDate DATETIME,
  srcProjId TEXT(20),
  srcStockName TEXT(50),
  srcProjDetId LONG,
  srcConsSite TEXT(255),
  desProjId TEXT(20),
  desStockName TEXT(50),
  desProjDetId LONG,
  desConsSite TEXT(255),
  projectId TEXT(20),
  operator TEXT(20)
);

CREATE TABLE mtrlMoveDetail (
  mtrlMoveDetailId COUNTER NOT NULL PRIMARY KEY,
  mtrlMoveId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  stockName TEXT(50),
  preInPrice CURRENCY,
  quantity DOUBLE
);

CREATE TABLE orgMtrlDelivery (
  orgDeliveryId TEXT(30) NOT NULL PRIMARY KEY,
  deliveryDate DATETIME,
  projectId TEXT(20),
  operator TEXT(20)
);

CREATE TABLE orgMtrlDeliveryDet (
  orgMtrlDeliveryDetId COUNTER NOT NULL PRIMARY KEY,
  orgDeliveryId TEXT(30),
  orgMaterialInfoId TEXT(20),
  orgMaterialName TEXT(100),
  orgSpec TEXT(50),
  orgUnit TEXT(10),
  stockName TEXT(50),
  price CURRENCY,
  quantity DOUBLE
);

CREATE TABLE mtrlRentIn (
  rentInId TEXT(30) NOT NULL PRIMARY KEY,
  rentInDate DATETIME,
  riContractId TEXT(30),
  projectId TEXT(20),
  projectName TEXT(100),
  providerId TEXT(20),
  totalAmount CURRENCY,
  payRat DOUBLE,
  isInvt TEXT(4),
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
  providerId TEXT(20),
  totalAmount CURRENCY,
  payRat DOUBLE,
  isInvt TEXT(4),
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
  declareDate DATETIME,
  projectId TEXT(20),
  busOrgId TEXT(20),
  isAudited LONG,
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
  purPlanId TEXT(30) NOT NULL PRIMARY KEY,
  declareDate DATETIME,
  projectId TEXT(20),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE mtrlPurchasePlanDet (
  mtrlPurchasePlanDetId COUNTER NOT NULL PRIMARY KEY,
  purPlanId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE mtrlFrwdPrcasList (
  frwdPrcasListId TEXT(30) NOT NULL PRIMARY KEY,
  declareDate DATETIME,
  projectId TEXT(20),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE mtrlFrwdPrcasListDet (
  mtrlFrwdPrcasListDetId COUNTER NOT NULL PRIMARY KEY,
  frwdPrcasListId TEXT(30),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE mtrlCostPlan (
  mtrlCostPlanId TEXT(30) NOT NULL PRIMARY KEY,
  declareDate DATETIME,
  projectId TEXT(20),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE mtrlCostPlanDet (
  mtrlCostPlanDetId COUNTER NOT NULL PRIMARY KEY,
  mtrlCostPlanId TEXT(30),
  ctrlType TEXT(20),
  materialInfoId TEXT(20),
  materialName TEXT(100),
  spec TEXT(50),
  unit TEXT(10),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE projCont (
  projContId TEXT(30) NOT NULL PRIMARY KEY,
  contDate DATETIME,
  projectId TEXT(20),
  contAmt CURRENCY,
  operator TEXT(20)
);

CREATE TABLE projContDet (
  projContDetId COUNTER NOT NULL PRIMARY KEY,
  projContId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  contAmt CURRENCY,
  spStatus TEXT(10)
);

CREATE TABLE projContChg (
  projContChgId TEXT(30) NOT NULL PRIMARY KEY,
  chgDate DATETIME,
  projContId TEXT(30),
  projectId TEXT(20),
  operator TEXT(20)
);

CREATE TABLE projContChgDet (
  contChgDetId COUNTER NOT NULL PRIMARY KEY,
  projContChgId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  chgAmt CURRENCY,
  spStatus TEXT(10)
);

CREATE TABLE projClaim (
  projClaimId TEXT(30) NOT NULL PRIMARY KEY,
  claimDate DATETIME,
  projectId TEXT(20),
  operator TEXT(20)
);

CREATE TABLE projClaimDet (
  projClaimDetId COUNTER NOT NULL PRIMARY KEY,
  projClaimId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  claimAmt CURRENCY
);

CREATE TABLE subletCont (
  subletContId TEXT(30) NOT NULL PRIMARY KEY,
  contDate DATETIME,
  projectId TEXT(20),
  busOrgId TEXT(20),
  subletType TEXT(20),
  contType TEXT(20),
  contAmt CURRENCY,
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE subletContSubProjDet (
  slCtSubProjDetId COUNTER NOT NULL PRIMARY KEY,
  subletContId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  contAmt CURRENCY,
  spStatus TEXT(10)
);

CREATE TABLE subletContChg (
  subletContChgId TEXT(30) NOT NULL PRIMARY KEY,
  chgDate DATETIME,
  subletContId TEXT(30),
  projectId TEXT(20),
  operator TEXT(20)
);

CREATE TABLE slCtSubProjChgDet (
  slCtSubProjChgDetId COUNTER NOT NULL PRIMARY KEY,
  subletContChgId TEXT(30),
  subletContId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  chgAmt CURRENCY,
  spStatus TEXT(10)
);

CREATE TABLE subletPrg (
  subletPrgId TEXT(30) NOT NULL PRIMARY KEY,
  prgDate DATETIME,
  subletContId TEXT(30),
  projectId TEXT(20),
  busOrgId TEXT(20),
  ttlAmt CURRENCY,
  payRat DOUBLE,
  operator TEXT(20)
);

CREATE TABLE subletPrgDet (
  subletPrgDetId COUNTER NOT NULL PRIMARY KEY,
  subletPrgId TEXT(30),
  subletContId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  prgAmt CURRENCY
);

CREATE TABLE subletSettle (
  subletSettleId TEXT(30) NOT NULL PRIMARY KEY,
  settleDate DATETIME,
  subletContId TEXT(30),
  projectId TEXT(20),
  busOrgId TEXT(20),
  ttlAmt CURRENCY,
  payRat DOUBLE,
  operator TEXT(20)
);

CREATE TABLE subletSettleDet (
  subletSettleDetId COUNTER NOT NULL PRIMARY KEY,
  subletSettleId TEXT(30),
  subletContId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  cumlPrgAmt CURRENCY,
  debtAmt CURRENCY
);

CREATE TABLE subletClaim (
  subletClaimId TEXT(30) NOT NULL PRIMARY KEY,
  claimDate DATETIME,
  subletContId TEXT(30),
  projectId TEXT(20),
  busOrgId TEXT(20),
  claimer TEXT(50),
  ttlAmt CURRENCY,
  payRat DOUBLE,
  operator TEXT(20)
);

CREATE TABLE subletClaimDet (
  subletClaimDetId COUNTER NOT NULL PRIMARY KEY,
  subletClaimId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  claimAmt CURRENCY
);

CREATE TABLE measureSubletCont (
  mesuSbltContId TEXT(30) NOT NULL PRIMARY KEY,
  contDate DATETIME,
  projectId TEXT(20),
  busOrgId TEXT(20),
  subletType TEXT(20),
  contType TEXT(20),
  contAmt CURRENCY,
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE msuSbltCntSubProjDet (
  msuSbltCntSubProjDetId COUNTER NOT NULL PRIMARY KEY,
  mesuSbltContId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  contAmt CURRENCY
);

CREATE TABLE measureSubletPrg (
  measureSubletPrgId TEXT(30) NOT NULL PRIMARY KEY,
  prgDate DATETIME,
  mesuSbltContId TEXT(30),
  projectId TEXT(20),
  busOrgId TEXT(20),
  ttlAmt CURRENCY,
  payRat DOUBLE,
  operator TEXT(20)
);

CREATE TABLE measureSubletPrgDet (
  measureSubletPrgDetId COUNTER NOT NULL PRIMARY KEY,
  measureSubletPrgId TEXT(30),
  mesuSbltContId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  prgAmt CURRENCY
);

CREATE TABLE mesuSbltSettle (
  mesuSbltSettleId TEXT(30) NOT NULL PRIMARY KEY,
  settleDate DATETIME,
  mesuSbltContId TEXT(30),
  projectId TEXT(20),
  busOrgId TEXT(20),
  ttlAmt CURRENCY,
  payRat DOUBLE,
  operator TEXT(20)
);

CREATE TABLE mesuSbltSettleDet (
  mesuSbltSettleDetId COUNTER NOT NULL PRIMARY KEY,
  mesuSbltSettleId TEXT(30),
  mesuSbltContId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  cumlPrgAmt CURRENCY,
  debtAmt CURRENCY
);

CREATE TABLE mtrlProcessCont (
  processContId TEXT(30) NOT NULL PRIMARY KEY,
  contDate DATETIME,
  projectId TEXT(20),
  busOrgId TEXT(20),
  contAmt CURRENCY,
  operator TEXT(20)
);

CREATE TABLE processSubProjDet (
  processSubProjDetId COUNTER NOT NULL PRIMARY KEY,
  processContId TEXT(30),
  projectId TEXT(20),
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
  deliveryDate DATETIME,
  processContId TEXT(30),
  projectId TEXT(20),
  busOrgId TEXT(20),
  ttlAmt CURRENCY,
  payRat DOUBLE,
  operator TEXT(20)
);

CREATE TABLE finishedDeliveryDet (
  finishedDeliveryDetId COUNTER NOT NULL PRIMARY KEY,
  finisDeliveryId TEXT(30),
  processContId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE laborCostPlan (
  laborCostPlanId TEXT(30) NOT NULL PRIMARY KEY,
  planDate DATETIME,
  projectId TEXT(20),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE laborCostPlanDet (
  laborCostPlanDetId COUNTER NOT NULL PRIMARY KEY,
  laborCostPlanId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE subletCostPlan (
  subletCostPlanId TEXT(30) NOT NULL PRIMARY KEY,
  planDate DATETIME,
  projectId TEXT(20),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE subletCostPlanDet (
  subletCostPlanDetId COUNTER NOT NULL PRIMARY KEY,
  subletCostPlanId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE measureCostPlan (
  measureCostPlanId TEXT(30) NOT NULL PRIMARY KEY,
  planDate DATETIME,
  projectId TEXT(20),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE measureCostPlanDet (
  measureCostPlanDetId COUNTER NOT NULL PRIMARY KEY,
  measureCostPlanId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);

CREATE TABLE processCostPlan (
  processCostPlanId TEXT(30) NOT NULL PRIMARY KEY,
  planDate DATETIME,
  projectId TEXT(20),
  isAudited LONG,
  operator TEXT(20)
);

CREATE TABLE processCostPlanDet (
  processCostPlanDetId COUNTER NOT NULL PRIMARY KEY,
  processCostPlanId TEXT(30),
  projectId TEXT(20),
  consSite TEXT(255),
  projDetId LONG,
  subProjectId TEXT(30),
  subProjectName TEXT(100),
  subProjType TEXT(20),
  price CURRENCY,
  quantity DOUBLE,
  amount CURRENCY
);
