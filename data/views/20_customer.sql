-- views of the module

CREATE VIEW v_alCustomer AS
select * from customer;

CREATE VIEW v_custConsulDet_dq AS
select d.custConsulDetId,d.custConsulId,m.consulDate,m.custName,d.visitDate,d.visitWay,d.visitor,d.visitCtnt,d.visitResult from custConsulDet d inner join custConsul m on d.custConsulId=m.custConsulId;

CREATE VIEW v_custConsulStat AS
select custId,custName,count(*) as consulCount from custConsul group by custId,custName;

CREATE VIEW v_custConsulStat_dq AS
select custConsulId,consulDate,custId,custName,consulWay,consulCtnt,receiver,consulState from custConsul;
