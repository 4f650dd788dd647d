-- detail rows of the rent-out bills as the rent ledger reads them

CREATE VIEW v_mtrlRODet_dq AS
select a.ROId,a.roContractId,a.RODate,b.mtrlRODetId,b.materialInfoId,b.materialName,b.spec,b.outPiece,b.outQtty from mtrlRODet b inner join mtrlRO a on a.ROId=b.ROId;

CREATE VIEW v_ROReturnDet_dq AS
select a.ROReturnId,a.roContractId,a.ROReturnDate,b.ROReturnDetId,b.materialInfoId,b.materialName,b.spec,b.inPiece,b.inQtty from ROReturnDet b inner join ROReturn a on a.ROReturnId=b.ROReturnId;

CREATE VIEW v_RORSolatiumDet_dq AS
select a.ROReturnId,a.roContractId,a.ROReturnDate,b.RORSolatiumDetId,b.dmMtrlId,b.dmMtrlName,b.dmMtrlSpec,b.dmPiece,b.dmQtty,b.isLost from RORSolatiumDet b inner join ROReturn a on a.ROReturnId=b.ROReturnId;
