// The review cycle between a manager and an employee: a rejection with a
// reason that the employee reads on the week, and approving several weeks
// of the inbox at once.
const assert = require('assert');
const { sql, signIn } = require('./support');

function addSubmitted(employee, date, type, hours) {
  sql(`INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,
       Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived)
       VALUES ('${employee}','${date}','ACME','','',${hours},'',1,0,0,${type},'',0)`);
}

const inboxOf = (base, employee) =>
  `${base}/HoralogWeb.exe?Page=Menu&Action=approvals&FilterEmployee=${employee}`;

module.exports = {
  async rejectionWithAReasonReachesTheEmployee({ page, base }) {
    addSubmitted('carol', '2029-03-06', 0, 8);
    await signIn(page, base, 'manager');
    await page.goto(inboxOf(base, 'carol'));
    const row = page.locator('#inbox tr[data-week="2029-03-05"]');
    await row.locator('summary', { hasText: 'Reject' }).click();
    await row.locator('input[name="RejectReason"]').fill('Wednesday belongs to project X');
    await Promise.all([page.waitForNavigation(),
                       row.locator('button[value="reject"]').click()]);
    assert.match(await page.textContent('#ts-flash'), /Rejected carol's week of 5 Mar/);
    assert.equal(await page.locator('#inbox tr[data-week="2029-03-05"]').count(), 0);

    await signIn(page, base, 'carol');
    await page.goto(`${base}/HoralogWeb.exe?Page=TSheet&Submit=load&TSDate=2029-03-06`);
    const banner = await page.textContent('#ts-rejected');
    assert.match(banner, /^Rejected by manager on 20\d\d-\d\d-\d\d \d\d:\d\d:\d\d\./);
    assert.match(banner, /Reason: Wednesday belongs to project X$/);
    assert.equal((await page.textContent('#ts-status')).trim(), 'UnSubmitted');
    // Submitted again, the banner goes.
    await Promise.all([page.waitForNavigation(), page.click('#ts-submit')]);
    assert.equal(await page.locator('#ts-rejected').count(), 0);
  },

  async inboxApprovesTheCheckedWeeks({ page, base }) {
    addSubmitted('carol', '2029-04-03', 0, 7);
    addSubmitted('carol', '2029-04-04', 3, 2);
    addSubmitted('carol', '2029-04-10', 0, 6);
    addSubmitted('carol', '2029-04-17', 0, 5);
    await signIn(page, base, 'manager');
    await page.goto(inboxOf(base, 'carol'));
    const line = (week) => page.locator(`#inbox tr[data-week="${week}"]`);
    // Two types of one week: one line.
    assert.equal(await line('2029-04-02').count(), 1);
    assert.match(await line('2029-04-02').textContent(), /Standard, Overtime\s*9/);
    await line('2029-04-02').locator('input[type=checkbox]').check();
    await line('2029-04-09').locator('input[type=checkbox]').check();
    await Promise.all([page.waitForNavigation(), page.click('#inbox-approve-selected')]);
    assert.match(await page.textContent('#ts-flash'),
                 /Approved carol's week of 2 Apr; carol's week of 9 Apr/);
    assert.equal(await line('2029-04-02').count(), 0);
    assert.equal(await line('2029-04-09').count(), 0);
    assert.equal(await line('2029-04-16').count(), 1, 'the unchecked week waits');
    assert.equal(sql(`SELECT GROUP_CONCAT(Approved) FROM (SELECT Approved FROM EmployeeTime
                      WHERE EmployeeID='carol' AND Date LIKE '2029-04-%' ORDER BY Date)`),
                 '1,1,1,0');
  },
};
