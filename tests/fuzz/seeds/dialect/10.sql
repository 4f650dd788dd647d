update conf a inner join conf2 b on a.id=b.id set a.qty=b.qty2 where a.flag=True
