select count(*) from conf where iif( isnull(d), 0=1, format(cstr(d),'yyyy-mm') like '%2024-0%' )
