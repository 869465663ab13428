-- Demo company for a first look: the reference data. The setup tool adds the
-- rows whose dates depend on the day it runs (holidays around today, a few
-- weeks of time rows in every state, expenses and the audit rows).
-- Portable SQL: one row per INSERT, columns always named.

INSERT INTO Divisions (DivisionID, Description, AdminID) VALUES ('ENG', 'Engineering', 'admin');
INSERT INTO Divisions (DivisionID, Description, AdminID) VALUES ('SALES', 'Sales and Marketing', 'admin');

INSERT INTO Employees (EmployeeID, Name, DivisionID, ShiftID, Rate, Password, Level, EMail, Manager, Type, BankedTime, Active)
  VALUES ('admin', 'Ada Admin', 'ENG', '', 0, 'admin', 'A', 'admin@example.com', '', 0, 0, 1);
INSERT INTO Employees (EmployeeID, Name, DivisionID, ShiftID, Rate, Password, Level, EMail, Manager, Type, BankedTime, Active)
  VALUES ('manager', 'Max Manager', 'ENG', '', 95, 'manager', 'M', 'manager@example.com', 'admin', 0, 0, 1);
INSERT INTO Employees (EmployeeID, Name, DivisionID, ShiftID, Rate, Password, Level, EMail, Manager, Type, BankedTime, Active)
  VALUES ('alice', 'Alice Archer', 'ENG', '', 75, 'alice', 'U', 'alice@example.com', 'manager', 0, 0, 1);
INSERT INTO Employees (EmployeeID, Name, DivisionID, ShiftID, Rate, Password, Level, EMail, Manager, Type, BankedTime, Active)
  VALUES ('bob', 'Bob Baker', 'ENG', '', 70, 'bob', 'U', 'bob@example.com', 'manager', 1, 2.5, 1);
INSERT INTO Employees (EmployeeID, Name, DivisionID, ShiftID, Rate, Password, Level, EMail, Manager, Type, BankedTime, Active)
  VALUES ('carol', 'Carol Clark', 'SALES', '', 65, 'carol', 'U', 'carol@example.com', 'manager', 0, 0, 1);

INSERT INTO Clients (ClientID, Name, Contact, Address1, Address2, City, State, Country, Postal, EMail, Web, Phone, Fax, Rate, Active, AllowOvertime)
  VALUES ('ACME', 'Acme Widgets Ltd', 'Wile Coyote', '1 Canyon Road', '', 'Tucson', 'AZ', 'USA', '85701', 'orders@acme.example', 'www.acme.example', '555-0100', '555-0101', 120, 1, 1);
INSERT INTO Clients (ClientID, Name, Contact, Address1, Address2, City, State, Country, Postal, EMail, Web, Phone, Fax, Rate, Active, AllowOvertime)
  VALUES ('GLOBEX', 'Globex Corporation', 'Hank Scorpio', '42 Cypress Creek', 'Suite 7', 'Springfield', 'OR', 'USA', '97403', 'it@globex.example', 'www.globex.example', '555-0200', '', 110, 1, 1);
INSERT INTO Clients (ClientID, Name, Contact, Address1, Address2, City, State, Country, Postal, EMail, Web, Phone, Fax, Rate, Active, AllowOvertime)
  VALUES ('INITECH', 'Initech', 'Bill Lumbergh', '9 Office Park', '', 'Austin', 'TX', 'USA', '73301', 'tps@initech.example', '', '555-0300', '', 95.5, 1, 0);
INSERT INTO Clients (ClientID, Name, Contact, Address1, Address2, City, State, Country, Postal, EMail, Web, Phone, Fax, Rate, Active, AllowOvertime)
  VALUES ('NORTHWIND', 'Northwind Traders', 'Nancy Davolio', '507 20th Ave E', '', 'Seattle', 'WA', 'USA', '98122', 'buy@northwind.example', '', '555-0400', '', 100, 0, 1);
INSERT INTO Clients (ClientID, Name, Contact, Address1, Address2, City, State, Country, Postal, EMail, Web, Phone, Fax, Rate, Active, AllowOvertime)
  VALUES ('INTERNAL', 'Our own company', '', '', '', '', '', '', '', '', '', '', '', 0, 1, 0);

INSERT INTO Projects (ProjectID, Description, Rate, ClientID, DivisionID, DepositHours, Active)
  VALUES ('WEBSHOP', 'Acme web shop', 120, 'ACME', 'ENG', 40, 1);
INSERT INTO Projects (ProjectID, Description, Rate, ClientID, DivisionID, DepositHours, Active)
  VALUES ('MOBILE', 'Globex mobile app', 110, 'GLOBEX', 'ENG', 0, 1);
INSERT INTO Projects (ProjectID, Description, Rate, ClientID, DivisionID, DepositHours, Active)
  VALUES ('TPS', 'Initech TPS report migration', 95.5, 'INITECH', 'ENG', 0, 1);
INSERT INTO Projects (ProjectID, Description, Rate, ClientID, DivisionID, DepositHours, Active)
  VALUES ('CAMPAIGN', 'Northwind spring campaign', 100, 'NORTHWIND', 'SALES', 0, 1);
INSERT INTO Projects (ProjectID, Description, Rate, ClientID, DivisionID, DepositHours, Active)
  VALUES ('ADMIN', 'Administration and meetings', 0, 'INTERNAL', 'All', 0, 1);
INSERT INTO Projects (ProjectID, Description, Rate, ClientID, DivisionID, DepositHours, Active)
  VALUES ('TRAINING', 'Training', 0, 'INTERNAL', NULL, 0, 1);
INSERT INTO Projects (ProjectID, Description, Rate, ClientID, DivisionID, DepositHours, Active)
  VALUES ('LEGACY', 'Old intranet (closed)', 80, 'ACME', 'ENG', 0, 0);

INSERT INTO Tasks (TaskID, Description, Rate, ProjectID, Active) VALUES ('DESIGN', 'Design', 120, 'WEBSHOP', 1);
INSERT INTO Tasks (TaskID, Description, Rate, ProjectID, Active) VALUES ('DEV', 'Development', 110, 'WEBSHOP', 1);
INSERT INTO Tasks (TaskID, Description, Rate, ProjectID, Active) VALUES ('TEST', 'Testing', 90, 'MOBILE', 1);
INSERT INTO Tasks (TaskID, Description, Rate, ProjectID, Active) VALUES ('MIGRATE', 'Data migration', 95.5, 'TPS', 1);
INSERT INTO Tasks (TaskID, Description, Rate, ProjectID, Active) VALUES ('SALESCALL', 'Sales calls', 100, 'CAMPAIGN', 1);
INSERT INTO Tasks (TaskID, Description, Rate, ProjectID, Active) VALUES ('MEETING', 'Meetings', 0, 'ADMIN', 1);
INSERT INTO Tasks (TaskID, Description, Rate, ProjectID, Active) VALUES ('COURSE', 'Courses and reading', 0, 'TRAINING', 1);
INSERT INTO Tasks (TaskID, Description, Rate, ProjectID, Active) VALUES ('HOLIDAY', 'Holiday', 0, '', 1);
INSERT INTO Tasks (TaskID, Description, Rate, ProjectID, Active) VALUES ('FAX', 'Fax handling', 0, 'ADMIN', 0);

INSERT INTO EmployeeProjects (EmployeeID, ProjectID, Rate) VALUES ('alice', 'WEBSHOP', 75);
INSERT INTO EmployeeProjects (EmployeeID, ProjectID, Rate) VALUES ('alice', 'MOBILE', 75);
INSERT INTO EmployeeProjects (EmployeeID, ProjectID, Rate) VALUES ('alice', 'ADMIN', 0);
INSERT INTO EmployeeProjects (EmployeeID, ProjectID, Rate) VALUES ('bob', 'WEBSHOP', 70);
INSERT INTO EmployeeProjects (EmployeeID, ProjectID, Rate) VALUES ('bob', 'TPS', 70);
INSERT INTO EmployeeProjects (EmployeeID, ProjectID, Rate) VALUES ('bob', 'TRAINING', 0);
INSERT INTO EmployeeProjects (EmployeeID, ProjectID, Rate) VALUES ('carol', 'CAMPAIGN', 65);
INSERT INTO EmployeeProjects (EmployeeID, ProjectID, Rate) VALUES ('carol', 'ADMIN', 0);
INSERT INTO EmployeeProjects (EmployeeID, ProjectID, Rate) VALUES ('manager', 'ADMIN', 0);

INSERT INTO EmployeeTasks (EmployeeID, TaskID, Rate) VALUES ('alice', 'DESIGN', 75);
INSERT INTO EmployeeTasks (EmployeeID, TaskID, Rate) VALUES ('alice', 'DEV', 75);
INSERT INTO EmployeeTasks (EmployeeID, TaskID, Rate) VALUES ('alice', 'TEST', 75);
INSERT INTO EmployeeTasks (EmployeeID, TaskID, Rate) VALUES ('alice', 'MEETING', 0);
INSERT INTO EmployeeTasks (EmployeeID, TaskID, Rate) VALUES ('bob', 'DEV', 70);
INSERT INTO EmployeeTasks (EmployeeID, TaskID, Rate) VALUES ('bob', 'MIGRATE', 70);
INSERT INTO EmployeeTasks (EmployeeID, TaskID, Rate) VALUES ('bob', 'COURSE', 0);
INSERT INTO EmployeeTasks (EmployeeID, TaskID, Rate) VALUES ('carol', 'SALESCALL', 65);
INSERT INTO EmployeeTasks (EmployeeID, TaskID, Rate) VALUES ('carol', 'MEETING', 0);
INSERT INTO EmployeeTasks (EmployeeID, TaskID, Rate) VALUES ('manager', 'MEETING', 0);

INSERT INTO ExpenseTypes (ExpenseType, Description) VALUES ('TRAVEL', 'Travel: train, air, taxi');
INSERT INTO ExpenseTypes (ExpenseType, Description) VALUES ('HOTEL', 'Hotel');
INSERT INTO ExpenseTypes (ExpenseType, Description) VALUES ('MEALS', 'Meals with clients');
INSERT INTO ExpenseTypes (ExpenseType, Description) VALUES ('MILEAGE', 'Own car, per mile');
INSERT INTO ExpenseTypes (ExpenseType, Description) VALUES ('SUPPLIES', 'Office supplies');
