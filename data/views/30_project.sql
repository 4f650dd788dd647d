-- views of the module

CREATE VIEW v_projPartDet_dq AS
select d.projDetId,d.projectId,p.projectName,d.PP1,d.PP2,d.PP3,d.PP4,d.PP5,d.partMemo from projPartDet d inner join project p on d.projectId=p.projectId;

CREATE VIEW v_alProject AS
select * from project where projectId<>'00';

CREATE VIEW v_pcpProjInfo AS
select projectId,projectName,custName,alStaffName,projStatus,contAmt from project where projStatus='建设中' and projectId<>'00' and isEnable='是';
