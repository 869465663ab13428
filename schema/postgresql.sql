-- Horalog schema for PostgreSQL.
-- Names are unquoted, so they fold to lower case like the program's own
-- unquoted names. Numbers are NUMERIC(12,4); flags SMALLINT 0/1 (the program
-- tests flags with =1, which a boolean column would refuse).
-- Text columns default to '' so that rows inserted without them hold empty text.

CREATE TABLE Clients (
  ClientID VARCHAR(50) NOT NULL DEFAULT '',
  Name VARCHAR(255) DEFAULT '',
  Contact VARCHAR(255) DEFAULT '',
  Address1 VARCHAR(255) DEFAULT '',
  Address2 VARCHAR(255) DEFAULT '',
  City VARCHAR(255) DEFAULT '',
  State VARCHAR(255) DEFAULT '',
  Country VARCHAR(255) DEFAULT '',
  Postal VARCHAR(255) DEFAULT '',
  EMail VARCHAR(255) DEFAULT '',
  Web VARCHAR(255) DEFAULT '',
  Phone VARCHAR(255) DEFAULT '',
  Fax VARCHAR(255) DEFAULT '',
  Rate NUMERIC(12,4) DEFAULT 0,
  Active SMALLINT DEFAULT 0,
  AllowOvertime SMALLINT DEFAULT 0,
  PRIMARY KEY (ClientID)
);

CREATE TABLE Divisions (
  DivisionID VARCHAR(50) NOT NULL DEFAULT '',
  Description VARCHAR(255) DEFAULT '',
  AdminID VARCHAR(50) DEFAULT '',
  PRIMARY KEY (DivisionID)
);

-- LockStamp: on MariaDB each lock taken on the time of a person adds 1 to it,
-- a write that a Galera cluster replicates (a row lock it does not); nothing
-- reads it.
CREATE TABLE Employees (
  EmployeeID VARCHAR(50) NOT NULL DEFAULT '',
  Name VARCHAR(255) DEFAULT '',
  DivisionID VARCHAR(50) DEFAULT '',
  ShiftID VARCHAR(50) DEFAULT '',
  Rate NUMERIC(12,4) DEFAULT 0,
  Password VARCHAR(255) DEFAULT '',
  Level VARCHAR(10) DEFAULT '',
  EMail VARCHAR(255) DEFAULT '',
  Manager VARCHAR(50) DEFAULT '',
  Type INTEGER DEFAULT 0,
  BankedTime NUMERIC(12,4) DEFAULT 0,
  Active SMALLINT DEFAULT 0,
  LockStamp INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (EmployeeID)
);

CREATE TABLE EmployeeTime (
  ID SERIAL,
  EmployeeID VARCHAR(50) DEFAULT '',
  Date DATE,
  ClientID VARCHAR(50) DEFAULT '',
  ProjectID VARCHAR(50) DEFAULT '',
  TaskID VARCHAR(50) DEFAULT '',
  Hours NUMERIC(12,4) DEFAULT 0,
  Comments VARCHAR(2000) DEFAULT '',
  Submitted SMALLINT DEFAULT 0,
  Approved SMALLINT DEFAULT 0,
  ProjectApproved SMALLINT DEFAULT 0,
  BillingType INTEGER DEFAULT 0,
  Invoice VARCHAR(50) DEFAULT '',
  Archived SMALLINT DEFAULT 0,
  -- The project rate when the row was invoiced: a reprint bills what the
  -- invoice billed, whatever the rate is since.
  InvoiceRate NUMERIC(12,4),
  PRIMARY KEY (ID)
);
CREATE INDEX EmployeeTimeByWeek ON EmployeeTime (EmployeeID, Date, BillingType);
CREATE INDEX EmployeeTimeByInvoice ON EmployeeTime (Invoice);
CREATE INDEX EmployeeTimeByState ON EmployeeTime (Submitted, Approved, Date);
CREATE INDEX EmployeeTimeByDate ON EmployeeTime (Date, ID);

CREATE TABLE EmployeeProjects (
  EmployeeID VARCHAR(50) NOT NULL DEFAULT '',
  ProjectID VARCHAR(50) NOT NULL DEFAULT '',
  Rate NUMERIC(12,4) DEFAULT 0,
  PRIMARY KEY (EmployeeID, ProjectID)
);

CREATE TABLE EmployeeTasks (
  EmployeeID VARCHAR(50) NOT NULL DEFAULT '',
  TaskID VARCHAR(50) NOT NULL DEFAULT '',
  Rate NUMERIC(12,4) DEFAULT 0,
  PRIMARY KEY (EmployeeID, TaskID)
);

CREATE TABLE Estimates (
  EstimateID SERIAL,
  Description VARCHAR(255) DEFAULT '',
  EmployeeID VARCHAR(50) DEFAULT '',
  ClientID VARCHAR(50) DEFAULT '',
  ProjectID VARCHAR(50) DEFAULT '',
  TaskID VARCHAR(50) DEFAULT '',
  EstHrs NUMERIC(12,4) DEFAULT 0,
  ActHrs NUMERIC(12,4) DEFAULT 0,
  EstCost NUMERIC(12,4) DEFAULT 0,
  ActCost NUMERIC(12,4) DEFAULT 0,
  EstStart DATE,
  EstFinish DATE,
  ActStart DATE,
  ActFinish DATE,
  Priority INTEGER DEFAULT 0,
  Status INTEGER DEFAULT 0,
  PRIMARY KEY (EstimateID)
);

CREATE TABLE Expenses (
  ExpenseID SERIAL,
  Description VARCHAR(255) DEFAULT '',
  ProjectID VARCHAR(50) DEFAULT '',
  TaskID VARCHAR(50) DEFAULT '',
  ClientID VARCHAR(50) DEFAULT '',
  EmployeeID VARCHAR(50) DEFAULT '',
  Invoice VARCHAR(50) DEFAULT '',
  Amount NUMERIC(12,4) DEFAULT 0,
  ExpenseDate DATE,
  ExpenseType VARCHAR(50) DEFAULT '',
  PRIMARY KEY (ExpenseID)
);
CREATE INDEX ExpensesByEmployee ON Expenses (EmployeeID, ExpenseDate);
CREATE INDEX ExpensesByDate ON Expenses (ExpenseDate, ExpenseID);

CREATE TABLE ExpenseTypes (
  ExpenseType VARCHAR(50) NOT NULL DEFAULT '',
  Description VARCHAR(255) DEFAULT '',
  PRIMARY KEY (ExpenseType)
);

CREATE TABLE Holidays (
  HolidayDate DATE NOT NULL,
  DivisionID VARCHAR(50) NOT NULL DEFAULT '',
  Holiday VARCHAR(255) DEFAULT '',
  PRIMARY KEY (HolidayDate, DivisionID)
);

CREATE TABLE Invoices (
  Invoice VARCHAR(50) NOT NULL DEFAULT '',
  Date DATE,
  ClientID VARCHAR(50) DEFAULT '',
  Paid SMALLINT DEFAULT 0,
  -- How its hours were rounded (FracRound) when it was made: a reprint rounds
  -- them so again, whoever prints it.
  Rounding VARCHAR(40),
  PRIMARY KEY (Invoice)
);

CREATE TABLE Projects (
  ProjectID VARCHAR(50) NOT NULL DEFAULT '',
  Description VARCHAR(255) DEFAULT '',
  Rate NUMERIC(12,4) DEFAULT 0,
  ClientID VARCHAR(50) DEFAULT '',
  DivisionID VARCHAR(50) DEFAULT '',
  DepositHours NUMERIC(12,4) DEFAULT 0,
  Active SMALLINT DEFAULT 0,
  PRIMARY KEY (ProjectID)
);

CREATE TABLE Tasks (
  TaskID VARCHAR(50) NOT NULL DEFAULT '',
  Description VARCHAR(255) DEFAULT '',
  Rate NUMERIC(12,4) DEFAULT 0,
  ProjectID VARCHAR(50) DEFAULT '',
  Active SMALLINT DEFAULT 0,
  PRIMARY KEY (TaskID)
);

CREATE TABLE Audit (
  EmployeeID VARCHAR(50) DEFAULT '',
  LoginID VARCHAR(50) DEFAULT '',
  TimesheetDate DATE,
  ModifyDate TIMESTAMP,
  State VARCHAR(255) DEFAULT '',
  Details TEXT
);
CREATE INDEX AuditByTimesheet ON Audit (EmployeeID, TimesheetDate);

CREATE TABLE Config (
  DivisionID VARCHAR(50) NOT NULL DEFAULT '',
  ini TEXT,
  PRIMARY KEY (DivisionID)
);

-- Signing in: failed logins (counted per id and address, in seconds since
-- 1970) and the sign-ins ended by logout, until their cookies would expire.
CREATE TABLE LoginFailures (
  LoginID VARCHAR(100) DEFAULT '',
  Address VARCHAR(64) DEFAULT '',
  FailedAt BIGINT DEFAULT 0
);
CREATE INDEX LoginFailuresByAddress ON LoginFailures (Address, FailedAt);

CREATE TABLE RevokedLogins (
  LoginToken VARCHAR(64) NOT NULL,
  LoginID VARCHAR(100) DEFAULT '',
  Expires BIGINT DEFAULT 0,
  PRIMARY KEY (LoginToken)
);

-- Personal API tokens: only a keyed hash of each token is kept (the key is
-- the one that signs the login cookie); times in seconds since 1970, 0 for
-- a token never used.
CREATE TABLE ApiTokens (
  TokenID VARCHAR(32) NOT NULL,
  TokenHash VARCHAR(64) NOT NULL,
  EmployeeID VARCHAR(100) DEFAULT '',
  Name VARCHAR(100) DEFAULT '',
  CreatedAt BIGINT DEFAULT 0,
  LastUsedAt BIGINT DEFAULT 0,
  PRIMARY KEY (TokenID)
);
CREATE INDEX ApiTokensByHash ON ApiTokens (TokenHash);
CREATE INDEX ApiTokensByEmployee ON ApiTokens (EmployeeID);
