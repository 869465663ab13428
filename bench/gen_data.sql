-- A realistic company for the benchmarks (SQLite): 400 employees, 500
-- projects, 2,000 tasks, and two years of time rows (five days a week, five
-- rows a day per employee: about 1,000,000). The demo company stays in as well.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO Clients (ClientID, Name, Active, AllowOvertime)
  SELECT 'BC' || i, 'Bench client ' || i, 1, i % 3 <> 0 FROM n WHERE i <= 40;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO Projects (ProjectID, Description, ClientID, DivisionID, Active, Rate, DepositHours)
  SELECT 'BP' || i, 'Bench project ' || i, 'BC' || (1 + i % 40),
         CASE i % 3 WHEN 0 THEN 'ENG' WHEN 1 THEN 'All' ELSE NULL END, 1, 100, 0 FROM n WHERE i <= 500;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO Tasks (TaskID, Description, ProjectID, Active, Rate)
  SELECT 'BT' || i, 'Bench task ' || i, 'BP' || (1 + i % 500), 1, 50 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO Employees (EmployeeID, Name, DivisionID, Password, Level, Active, BankedTime, Rate)
  SELECT 'be' || i, 'Bench employee ' || i, 'ENG', 'pw', 'U', 1, 0, 80 FROM n WHERE i <= 400;
WITH RECURSIVE
  emp(e) AS (SELECT 1 UNION ALL SELECT e + 1 FROM emp WHERE e < 400),
  day(d) AS (SELECT 0 UNION ALL SELECT d + 1 FROM day WHERE d < 729),
  slot(s) AS (SELECT 0 UNION ALL SELECT s + 1 FROM slot WHERE s < 4)
INSERT INTO EmployeeTime (EmployeeID, Date, ClientID, ProjectID, TaskID, Hours, Comments,
                          Submitted, Approved, ProjectApproved, BillingType, Invoice, Archived)
  SELECT 'be' || e, date('now', '-' || d || ' days'), 'BC' || (1 + (e + s) % 40),
         'BP' || (1 + (e * 3 + s) % 500), 'BT' || (1 + (e * 7 + s) % 2000), 1.5 + s,
         'work ' || s, d > 14, d > 28, 0, 0, '', 0
  FROM emp, day, slot
  WHERE strftime('%w', date('now', '-' || d || ' days')) NOT IN ('0', '6');
