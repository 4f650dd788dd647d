select left /* c */ (name, charindex('-', name)) , cast(qty as varchar(10)) from conf where 10\4 = 2 and 3 mod 2 = 1
