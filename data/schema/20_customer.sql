-- tables of the module

CREATE TABLE customer (
  custId TEXT(20) NOT NULL PRIMARY KEY,
  custName TEXT(100),
  custType TEXT(30),
  contact TEXT(20),
  mobile TEXT(20),
  phone TEXT(30),
  address TEXT(200),
  email TEXT(50),
  infoSource TEXT(30),
  createDate DATETIME,
  pyHelperCode TEXT(20),
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE custConsul (
  custConsulId TEXT(20) NOT NULL PRIMARY KEY,
  consulDate DATETIME,
  custId TEXT(20),
  custName TEXT(100),
  consulWay TEXT(20),
  consulCtnt TEXT(255),
  followMonth TEXT(7),
  receiver TEXT(20),
  consulState TEXT(10),
  isAudited LONG,
  memo TEXT(255),
  operator TEXT(20)
);

CREATE TABLE custConsulDet (
  custConsulDetId COUNTER NOT NULL PRIMARY KEY,
  custConsulId TEXT(20),
  visitDate DATETIME,
  visitWay TEXT(20),
  visitor TEXT(20),
  visitCtnt TEXT(255),
  visitResult TEXT(100)
);
