create table ddlSql (id int identity(1,1) primary key, a nvarchar(20) not null, d datetime default getdate())
