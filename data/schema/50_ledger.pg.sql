-- PostgreSQL's own statements of the ledgers (written to pgcreate.sql as they are)

-- A posting rewrites the later openings of its period's days and of the later periods, a removal
-- also the balances and orders of its day's later rows: room on every page lets the server keep each new row version on its page, with no new
-- index entries (none of the balances is indexed).
ALTER TABLE cashDayBookRow SET (fillfactor = 50);
ALTER TABLE depositDayBookRow SET (fillfactor = 50);
ALTER TABLE dayBookOpening SET (fillfactor = 50);
ALTER TABLE dayBookDayOpening SET (fillfactor = 50);
