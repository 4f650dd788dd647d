-- personal notes and their categories

CREATE TABLE psnlNotepadSort (
  sortId COUNTER NOT NULL PRIMARY KEY,
  sortName TEXT(50),
  sortLevel LONG,
  sortOrder LONG
);

-- one row per ancestor of a category (none for a top category)
CREATE TABLE psnlNotepadSortTree (
  sortId LONG NOT NULL,
  parentSortId LONG NOT NULL
);

CREATE TABLE psnlNotepad (
  noteId COUNTER NOT NULL PRIMARY KEY,
  noteTitle TEXT(100),
  noteDate DATETIME,
  sortId LONG,
  sortName TEXT(50),
  noteCtnt MEMO,
  operator TEXT(20)
);
