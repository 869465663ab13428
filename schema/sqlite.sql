-- Horalog schema for SQLite.
-- Numbers are NUMERIC so that 7.5 comes back as 7.5 (not 7.5000) and 8 as 8;
-- flags are INTEGER 0/1; DATE and DATETIME are declared so that the columns
-- are read back as dates. Text columns default to '' so that rows inserted
-- without them (holiday hours, for example) hold empty text, not NULL.

CREATE TABLE Clients (
  ClientID TEXT NOT NULL PRIMARY KEY,
  Name TEXT DEFAULT '',
  Contact TEXT DEFAULT '',
  Address1 TEXT DEFAULT '',
  Address2 TEXT DEFAULT '',
  City TEXT DEFAULT '',
  State TEXT DEFAULT '',
  Country TEXT DEFAULT '',
  Postal TEXT DEFAULT '',
  EMail TEXT DEFAULT '',
  Web TEXT DEFAULT '',
  Phone TEXT DEFAULT '',
  Fax TEXT DEFAULT '',
  Rate NUMERIC DEFAULT 0,
  Active INTEGER DEFAULT 0,
  AllowOvertime INTEGER DEFAULT 0
);

CREATE TABLE Divisions (
  DivisionID TEXT NOT NULL PRIMARY KEY,
  Description TEXT DEFAULT '',
  AdminID TEXT DEFAULT ''
);

-- LockStamp: on MariaDB each lock taken on the time of a person adds 1 to it,
-- a write that a Galera cluster replicates (a row lock it does not); nothing
-- reads it.
CREATE TABLE Employees (
  EmployeeID TEXT NOT NULL PRIMARY KEY,
  Name TEXT DEFAULT '',
  DivisionID TEXT DEFAULT '',
  ShiftID TEXT DEFAULT '',
  Rate NUMERIC DEFAULT 0,
  Password TEXT DEFAULT '',
  Level TEXT DEFAULT '',
  EMail TEXT DEFAULT '',
  Manager TEXT DEFAULT '',
  Type INTEGER DEFAULT 0,
  BankedTime NUMERIC DEFAULT 0,
  Active INTEGER DEFAULT 0,
  LockStamp INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE EmployeeTime (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  EmployeeID TEXT DEFAULT '',
  Date DATE,
  ClientID TEXT DEFAULT '',
  ProjectID TEXT DEFAULT '',
  TaskID TEXT DEFAULT '',
  Hours NUMERIC DEFAULT 0,
  Comments TEXT DEFAULT '',
  Submitted INTEGER DEFAULT 0,
  Approved INTEGER DEFAULT 0,
  ProjectApproved INTEGER DEFAULT 0,
  BillingType INTEGER DEFAULT 0,
  Invoice TEXT DEFAULT '',
  Archived INTEGER DEFAULT 0,
  -- The project rate when the row was invoiced: a reprint bills what the
  -- invoice billed, whatever the rate is since.
  InvoiceRate NUMERIC
);
CREATE INDEX EmployeeTimeByWeek ON EmployeeTime (EmployeeID, Date, BillingType);
CREATE INDEX EmployeeTimeByInvoice ON EmployeeTime (Invoice);
CREATE INDEX EmployeeTimeByState ON EmployeeTime (Submitted, Approved, Date);
CREATE INDEX EmployeeTimeByDate ON EmployeeTime (Date, ID);

CREATE TABLE EmployeeProjects (
  EmployeeID TEXT NOT NULL,
  ProjectID TEXT NOT NULL,
  Rate NUMERIC DEFAULT 0,
  PRIMARY KEY (EmployeeID, ProjectID)
);

CREATE TABLE EmployeeTasks (
  EmployeeID TEXT NOT NULL,
  TaskID TEXT NOT NULL,
  Rate NUMERIC DEFAULT 0,
  PRIMARY KEY (EmployeeID, TaskID)
);

CREATE TABLE Estimates (
  EstimateID INTEGER PRIMARY KEY AUTOINCREMENT,
  Description TEXT DEFAULT '',
  EmployeeID TEXT DEFAULT '',
  ClientID TEXT DEFAULT '',
  ProjectID TEXT DEFAULT '',
  TaskID TEXT DEFAULT '',
  EstHrs NUMERIC DEFAULT 0,
  ActHrs NUMERIC DEFAULT 0,
  EstCost NUMERIC DEFAULT 0,
  ActCost NUMERIC DEFAULT 0,
  EstStart DATE,
  EstFinish DATE,
  ActStart DATE,
  ActFinish DATE,
  Priority INTEGER DEFAULT 0,
  Status INTEGER DEFAULT 0
);

CREATE TABLE Expenses (
  ExpenseID INTEGER PRIMARY KEY AUTOINCREMENT,
  Description TEXT DEFAULT '',
  ProjectID TEXT DEFAULT '',
  TaskID TEXT DEFAULT '',
  ClientID TEXT DEFAULT '',
  EmployeeID TEXT DEFAULT '',
  Invoice TEXT DEFAULT '',
  Amount NUMERIC DEFAULT 0,
  ExpenseDate DATE,
  ExpenseType TEXT DEFAULT ''
);
CREATE INDEX ExpensesByEmployee ON Expenses (EmployeeID, ExpenseDate);
CREATE INDEX ExpensesByDate ON Expenses (ExpenseDate, ExpenseID);

CREATE TABLE ExpenseTypes (
  ExpenseType TEXT NOT NULL PRIMARY KEY,
  Description TEXT DEFAULT ''
);

-- The key's first column serves the look-ups by date.
CREATE TABLE Holidays (
  HolidayDate DATE NOT NULL,
  DivisionID TEXT NOT NULL DEFAULT '',
  Holiday TEXT DEFAULT '',
  PRIMARY KEY (HolidayDate, DivisionID)
);

CREATE TABLE Invoices (
  Invoice TEXT NOT NULL PRIMARY KEY,
  Date DATE,
  ClientID TEXT DEFAULT '',
  Paid INTEGER DEFAULT 0,
  -- How its hours were rounded (FracRound) when it was made: a reprint rounds
  -- them so again, whoever prints it.
  Rounding TEXT
);

CREATE TABLE Projects (
  ProjectID TEXT NOT NULL PRIMARY KEY,
  Description TEXT DEFAULT '',
  Rate NUMERIC DEFAULT 0,
  ClientID TEXT DEFAULT '',
  DivisionID TEXT DEFAULT '',
  DepositHours NUMERIC DEFAULT 0,
  Active INTEGER DEFAULT 0
);

CREATE TABLE Tasks (
  TaskID TEXT NOT NULL PRIMARY KEY,
  Description TEXT DEFAULT '',
  Rate NUMERIC DEFAULT 0,
  ProjectID TEXT DEFAULT '',
  Active INTEGER DEFAULT 0
);

CREATE TABLE Audit (
  EmployeeID TEXT DEFAULT '',
  LoginID TEXT DEFAULT '',
  TimesheetDate DATE,
  ModifyDate DATETIME,
  State TEXT DEFAULT '',
  Details TEXT
);
CREATE INDEX AuditByTimesheet ON Audit (EmployeeID, TimesheetDate);

CREATE TABLE Config (
  DivisionID TEXT NOT NULL PRIMARY KEY DEFAULT '',
  ini TEXT DEFAULT ''
);

-- Signing in: failed logins (counted per id and address, in seconds since
-- 1970) and the sign-ins ended by logout, until their cookies would expire.
CREATE TABLE LoginFailures (
  LoginID TEXT DEFAULT '',
  Address TEXT DEFAULT '',
  FailedAt INTEGER DEFAULT 0
);
CREATE INDEX LoginFailuresByAddress ON LoginFailures (Address, FailedAt);

CREATE TABLE RevokedLogins (
  LoginToken TEXT NOT NULL PRIMARY KEY,
  LoginID TEXT DEFAULT '',
  Expires INTEGER DEFAULT 0
);

-- Personal API tokens: only a keyed hash of each token is kept (the key is
-- the one that signs the login cookie); times in seconds since 1970, 0 for
-- a token never used.
CREATE TABLE ApiTokens (
  TokenID TEXT NOT NULL PRIMARY KEY,
  TokenHash TEXT NOT NULL,
  EmployeeID TEXT DEFAULT '',
  Name TEXT DEFAULT '',
  CreatedAt INTEGER DEFAULT 0,
  LastUsedAt INTEGER DEFAULT 0
);
CREATE INDEX ApiTokensByHash ON ApiTokens (TokenHash);
CREATE INDEX ApiTokensByEmployee ON ApiTokens (EmployeeID);
