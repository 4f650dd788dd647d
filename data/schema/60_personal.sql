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

-- address-book groups and entries; an entry is its operator's own unless shared (isShare '是')
CREATE TABLE psnlAddrGroup (
  groupId COUNTER NOT NULL PRIMARY KEY,
  groupName TEXT(50)
);

CREATE TABLE psnlAddrBook (
  addrBookId COUNTER NOT NULL PRIMARY KEY,
  psnName TEXT(50),
  groupName TEXT(50),
  company TEXT(100),
  post TEXT(50),
  mobile TEXT(20),
  phone TEXT(30),
  fax TEXT(30),
  email TEXT(100),
  address TEXT(200),
  memo TEXT(255),
  isShare TEXT(4),
  operator TEXT(20)
);
