-- PostgreSQL's own statements of the ledgers (written to pgcreate.sql as they are)

-- A posting rewrites the balances of its period's later day-book rows and the later periods'
-- openings: room on every page lets the server keep each new row version on its page, with no new
-- index entries (none of the balances is indexed).
ALTER TABLE cashDayBookRow SET (fillfactor = 50);
ALTER TABLE depositDayBookRow SET (fillfactor = 50);
ALTER TABLE dayBookOpening SET (fillfactor = 50);
