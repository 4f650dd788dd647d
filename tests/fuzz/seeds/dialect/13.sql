delete conf.* from conf where id in (select top 2 id from conf order by id)
