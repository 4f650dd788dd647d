insert into kpUser (userID, userName) values (?, N'it''s [x] + #')
