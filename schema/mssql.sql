-- Horalog schema for Microsoft SQL Server.
-- Flags are BIT: on this protocol the program reads flags as booleans.
-- Numbers are DECIMAL(12,4); Level, Date and Audit are bracketed in the DDL
-- only (the program writes them bare here).
-- Text columns default to '' so that rows inserted without them hold empty text.

CREATE TABLE Clients (
  ClientID NVARCHAR(50) NOT NULL DEFAULT '',
  Name NVARCHAR(255) DEFAULT '',
  Contact NVARCHAR(255) DEFAULT '',
  Address1 NVARCHAR(255) DEFAULT '',
  Address2 NVARCHAR(255) DEFAULT '',
  City NVARCHAR(255) DEFAULT '',
  State NVARCHAR(255) DEFAULT '',
  Country NVARCHAR(255) DEFAULT '',
  Postal NVARCHAR(255) DEFAULT '',
  EMail NVARCHAR(255) DEFAULT '',
  Web NVARCHAR(255) DEFAULT '',
  Phone NVARCHAR(255) DEFAULT '',
  Fax NVARCHAR(255) DEFAULT '',
  Rate DECIMAL(12,4) DEFAULT 0,
  Active BIT NOT NULL DEFAULT 0,
  AllowOvertime BIT NOT NULL DEFAULT 0,
  PRIMARY KEY (ClientID)
);

CREATE TABLE Divisions (
  DivisionID NVARCHAR(50) NOT NULL DEFAULT '',
  Description NVARCHAR(255) DEFAULT '',
  AdminID NVARCHAR(50) DEFAULT '',
  PRIMARY KEY (DivisionID)
);

-- LockStamp: on MariaDB each lock taken on the time of a person adds 1 to it,
-- a write that a Galera cluster replicates (a row lock it does not); nothing
-- reads it.
CREATE TABLE Employees (
  EmployeeID NVARCHAR(50) NOT NULL DEFAULT '',
  Name NVARCHAR(255) DEFAULT '',
  DivisionID NVARCHAR(50) DEFAULT '',
  ShiftID NVARCHAR(50) DEFAULT '',
  Rate DECIMAL(12,4) DEFAULT 0,
  Password NVARCHAR(255) DEFAULT '',
  [Level] NVARCHAR(10) DEFAULT '',
  EMail NVARCHAR(255) DEFAULT '',
  Manager NVARCHAR(50) DEFAULT '',
  Type INT DEFAULT 0,
  BankedTime DECIMAL(12,4) DEFAULT 0,
  Active BIT NOT NULL DEFAULT 0,
  LockStamp INT NOT NULL DEFAULT 0,
  PRIMARY KEY (EmployeeID)
);

CREATE TABLE EmployeeTime (
  ID INT IDENTITY(1,1) NOT NULL,
  EmployeeID NVARCHAR(50) DEFAULT '',
  [Date] DATE,
  ClientID NVARCHAR(50) DEFAULT '',
  ProjectID NVARCHAR(50) DEFAULT '',
  TaskID NVARCHAR(50) DEFAULT '',
  Hours DECIMAL(12,4) DEFAULT 0,
  Comments NVARCHAR(2000) DEFAULT '',
  Submitted BIT NOT NULL DEFAULT 0,
  Approved BIT NOT NULL DEFAULT 0,
  ProjectApproved BIT NOT NULL DEFAULT 0,
  BillingType INT DEFAULT 0,
  Invoice NVARCHAR(50) DEFAULT '',
  Archived BIT NOT NULL DEFAULT 0,
  -- The project rate when the row was invoiced: a reprint bills what the
  -- invoice billed, whatever the rate is since.
  InvoiceRate DECIMAL(12,4),
  PRIMARY KEY (ID)
);
CREATE INDEX EmployeeTimeByWeek ON EmployeeTime (EmployeeID, [Date], BillingType);
CREATE INDEX EmployeeTimeByInvoice ON EmployeeTime (Invoice);
CREATE INDEX EmployeeTimeByState ON EmployeeTime (Submitted, Approved, [Date]);
CREATE INDEX EmployeeTimeByDate ON EmployeeTime ([Date], ID);

CREATE TABLE EmployeeProjects (
  EmployeeID NVARCHAR(50) NOT NULL DEFAULT '',
  ProjectID NVARCHAR(50) NOT NULL DEFAULT '',
  Rate DECIMAL(12,4) DEFAULT 0,
  PRIMARY KEY (EmployeeID, ProjectID)
);

CREATE TABLE EmployeeTasks (
  EmployeeID NVARCHAR(50) NOT NULL DEFAULT '',
  TaskID NVARCHAR(50) NOT NULL DEFAULT '',
  Rate DECIMAL(12,4) DEFAULT 0,
  PRIMARY KEY (EmployeeID, TaskID)
);

CREATE TABLE Estimates (
  EstimateID INT IDENTITY(1,1) NOT NULL,
  Description NVARCHAR(255) DEFAULT '',
  EmployeeID NVARCHAR(50) DEFAULT '',
  ClientID NVARCHAR(50) DEFAULT '',
  ProjectID NVARCHAR(50) DEFAULT '',
  TaskID NVARCHAR(50) DEFAULT '',
  EstHrs DECIMAL(12,4) DEFAULT 0,
  ActHrs DECIMAL(12,4) DEFAULT 0,
  EstCost DECIMAL(12,4) DEFAULT 0,
  ActCost DECIMAL(12,4) DEFAULT 0,
  EstStart DATE,
  EstFinish DATE,
  ActStart DATE,
  ActFinish DATE,
  Priority INT DEFAULT 0,
  Status INT DEFAULT 0,
  PRIMARY KEY (EstimateID)
);

CREATE TABLE Expenses (
  ExpenseID INT IDENTITY(1,1) NOT NULL,
  Description NVARCHAR(255) DEFAULT '',
  ProjectID NVARCHAR(50) DEFAULT '',
  TaskID NVARCHAR(50) DEFAULT '',
  ClientID NVARCHAR(50) DEFAULT '',
  EmployeeID NVARCHAR(50) DEFAULT '',
  Invoice NVARCHAR(50) DEFAULT '',
  Amount DECIMAL(12,4) DEFAULT 0,
  ExpenseDate DATE,
  ExpenseType NVARCHAR(50) DEFAULT '',
  PRIMARY KEY (ExpenseID)
);
CREATE INDEX ExpensesByEmployee ON Expenses (EmployeeID, ExpenseDate);
CREATE INDEX ExpensesByDate ON Expenses (ExpenseDate, ExpenseID);

CREATE TABLE ExpenseTypes (
  ExpenseType NVARCHAR(50) NOT NULL DEFAULT '',
  Description NVARCHAR(255) DEFAULT '',
  PRIMARY KEY (ExpenseType)
);

CREATE TABLE Holidays (
  HolidayDate DATE NOT NULL,
  DivisionID NVARCHAR(50) NOT NULL DEFAULT '',
  Holiday NVARCHAR(255) DEFAULT '',
  PRIMARY KEY (HolidayDate, DivisionID)
);

CREATE TABLE Invoices (
  Invoice NVARCHAR(50) NOT NULL DEFAULT '',
  [Date] DATE,
  ClientID NVARCHAR(50) DEFAULT '',
  Paid BIT NOT NULL DEFAULT 0,
  -- How its hours were rounded (FracRound) when it was made: a reprint rounds
  -- them so again, whoever prints it.
  Rounding NVARCHAR(40),
  PRIMARY KEY (Invoice)
);

CREATE TABLE Projects (
  ProjectID NVARCHAR(50) NOT NULL DEFAULT '',
  Description NVARCHAR(255) DEFAULT '',
  Rate DECIMAL(12,4) DEFAULT 0,
  ClientID NVARCHAR(50) DEFAULT '',
  DivisionID NVARCHAR(50) DEFAULT '',
  DepositHours DECIMAL(12,4) DEFAULT 0,
  Active BIT NOT NULL DEFAULT 0,
  PRIMARY KEY (ProjectID)
);

CREATE TABLE Tasks (
  TaskID NVARCHAR(50) NOT NULL DEFAULT '',
  Description NVARCHAR(255) DEFAULT '',
  Rate DECIMAL(12,4) DEFAULT 0,
  ProjectID NVARCHAR(50) DEFAULT '',
  Active BIT NOT NULL DEFAULT 0,
  PRIMARY KEY (TaskID)
);

CREATE TABLE [Audit] (
  EmployeeID NVARCHAR(50) DEFAULT '',
  LoginID NVARCHAR(50) DEFAULT '',
  TimesheetDate DATE,
  ModifyDate DATETIME,
  State NVARCHAR(255) DEFAULT '',
  Details NVARCHAR(MAX)
);
CREATE INDEX AuditByTimesheet ON [Audit] (EmployeeID, TimesheetDate);

CREATE TABLE Config (
  DivisionID NVARCHAR(50) NOT NULL DEFAULT '',
  ini NVARCHAR(MAX),
  PRIMARY KEY (DivisionID)
);

-- Signing in: failed logins (counted per id and address, in seconds since
-- 1970) and the sign-ins ended by logout, until their cookies would expire.
CREATE TABLE LoginFailures (
  LoginID NVARCHAR(100) DEFAULT '',
  Address NVARCHAR(64) DEFAULT '',
  FailedAt BIGINT DEFAULT 0
);
CREATE INDEX LoginFailuresByAddress ON LoginFailures (Address, FailedAt);

CREATE TABLE RevokedLogins (
  LoginToken NVARCHAR(64) NOT NULL,
  LoginID NVARCHAR(100) DEFAULT '',
  Expires BIGINT DEFAULT 0,
  PRIMARY KEY (LoginToken)
);

-- Personal API tokens: only a keyed hash of each token is kept (the key is
-- the one that signs the login cookie); times in seconds since 1970, 0 for
-- a token never used.
CREATE TABLE ApiTokens (
  TokenID NVARCHAR(32) NOT NULL,
  TokenHash NVARCHAR(64) NOT NULL,
  EmployeeID NVARCHAR(100) DEFAULT '',
  Name NVARCHAR(100) DEFAULT '',
  CreatedAt BIGINT DEFAULT 0,
  LastUsedAt BIGINT DEFAULT 0,
  PRIMARY KEY (TokenID)
);
CREATE INDEX ApiTokensByHash ON ApiTokens (TokenHash);
CREATE INDEX ApiTokensByEmployee ON ApiTokens (EmployeeID);
