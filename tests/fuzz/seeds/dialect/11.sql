select dateadd('m',1,d), datediff(day,d,getdate()), convert(varchar(10),d,120) from conf -- note
