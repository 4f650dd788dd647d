-- detail rows of the rent-out bills as the rent ledger reads them

CREATE VIEW v_mtrlRODet_dq AS
select a.ROId,a.roContractId,a.RODate,b.mtrlRODetId,b.materialInfoId,b.materialName,b.spec,b.outPiece,b.outQtty from mtrlRODet b inner join mtrlRO a on a.ROId=b.ROId;

CREATE VIEW v_ROReturnDet_dq AS
select a.ROReturnId,a.roContractId,a.ROReturnDate,b.ROReturnDetId,b.materialInfoId,b.materialName,b.spec,b.inPiece,b.inQtty from ROReturnDet b inner join ROReturn a on a.ROReturnId=b.ROReturnId;

CREATE VIEW v_RORSolatiumDet_dq AS
select a.ROReturnId,a.roContractId,a.ROReturnDate,b.RORSolatiumDetId,b.dmMtrlId,b.dmMtrlName,b.dmMtrlSpec,b.dmPiece,b.dmQtty,b.isLost from RORSolatiumDet b inner join ROReturn a on a.ROReturnId=b.ROReturnId;

-- detail rows of the rent-in and return bills with their bill's contract and date, and the material's
-- rent price unit
CREATE VIEW v_mtrlRentInDet_dq AS
select b.rentInDetId,b.rentInId,a.riContractId,a.rentInDate,a.projectId,a.projectName,a.providerId,b.materialInfoId,b.materialName,b.spec,b.unit,b.stockName,b.inPiece,b.qRate,b.inQtty,m.rentPriceUnit from mtrlRentInDet b inner join mtrlRentIn a on a.rentInId=b.rentInId left join materialInfo m on b.materialInfoId=m.materialInfoId;

CREATE VIEW v_RIReturnDet_dq AS
select b.RIReturnDetId,b.RIReturnId,a.riContractId,a.RIReturnDate,a.projectId,a.providerId,b.materialInfoId,b.materialName,b.spec,b.unit,b.stockName,b.outPiece,b.qRate,b.outQtty,m.rentPriceUnit from RIReturnDet b inner join RIReturn a on a.RIReturnId=b.RIReturnId left join materialInfo m on b.materialInfoId=m.materialInfoId;

CREATE VIEW v_RIRSolatiumDet_dq AS
select b.RIRSolatiumDetId,b.RIReturnId,a.riContractId,a.RIReturnDate,b.solatiumId,b.solatiumName,b.dmMtrlId,b.dmMtrlName,b.dmMtrlSpec,b.dmPiece,b.dmQRate,b.dmQtty,b.solatiumPrice,b.solatiumUnit,b.solatiumAmt,b.isLost from RIRSolatiumDet b inner join RIReturn a on a.RIReturnId=b.RIReturnId;
