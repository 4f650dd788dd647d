create proc v_ps_mtrl as select a.tblName, b.MTId from v_mtrlBill a inner join v_mtrlInfoUnionType b on a.materialInfoId=b.materialInfoId where a.isAudited=1 UNION select 'x', null
