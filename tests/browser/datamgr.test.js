// The data manager in a real browser: an administrator adds a client and a
// project that the timesheet then offers; an employee records an expense.
const assert = require('assert');
const { sql } = require('./support');

async function signIn(page, base, id) {
  await page.goto(base + '/HoralogWeb.exe');
  await page.fill('#LoginID', id);
  await page.fill('#password', id);
  await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
}

async function clickAndWait(page, selector) {
  await Promise.all([page.waitForNavigation(), page.click(selector)]);
}

// The message is shown in the page's notices box, which stands above the form.
async function errorAboveTheForm(page, message) {
  const box = page.locator('#dm-errors');
  assert.ok((await box.textContent()).includes(message), await box.textContent());
  assert.ok(await box.isVisible());
  const [b, f] = [await box.boundingBox(), await page.locator('#dm-form').boundingBox()];
  assert.ok(b.y + b.height <= f.y, `box ${JSON.stringify(b)} form ${JSON.stringify(f)}`);
}

async function optionTexts(page, select) {
  return page.$$eval(`${select} option`, (os) => os.map((o) => o.textContent));
}

module.exports = {
  async adminAddsClientAndProjectTheTimesheetOffersThem({ page, base }) {
    await signIn(page, base, 'admin');
    await clickAndWait(page, 'nav a:has-text("Data manager")');
    await clickAndWait(page, '.dm-menu a[href*="Page=dmclients"]');
    await clickAndWait(page, 'button[value=dbinsert]');
    assert.equal(await page.inputValue('input[name=ClientID]'), '');
    await page.fill('input[name=ClientID]', 'ZED');
    await page.fill('input[name=Name]', 'Zed & "Sons" <Ltd>');
    await page.fill('input[name=Rate]', 'abc');
    await page.check('input[name=Active]');
    // A rate that is not a number is refused inside the editor, above the
    // form; the form comes back as typed.
    await clickAndWait(page, '#dm-save');
    await errorAboveTheForm(page, "Rate: 'abc' is not a number");
    assert.equal(await page.inputValue('input[name=Name]'), 'Zed & "Sons" <Ltd>');
    assert.equal(await page.inputValue('input[name=EditID]'), '');
    await page.fill('input[name=Rate]', '95.5');
    await clickAndWait(page, '#dm-save');
    assert.equal((await page.textContent('#dm-message')).trim(), 'Saved.');
    assert.equal(await page.inputValue('input[name=Name]'), 'Zed & "Sons" <Ltd>');
    assert.equal(await page.inputValue('input[name=Rate]'), '95.5');
    // A second client with the same id is refused in words of the page.
    await clickAndWait(page, 'button[value=dbinsert]');
    await page.fill('input[name=ClientID]', 'ZED');
    await page.fill('input[name=City]', 'Oslo');
    await clickAndWait(page, '#dm-save');
    await errorAboveTheForm(page, 'A client with the id ZED already exists.');
    assert.equal(await page.inputValue('input[name=City]'), 'Oslo');
    assert.equal(await page.inputValue('input[name=EditID]'), '');

    await clickAndWait(page, 'a:has-text("Data manager")');
    await clickAndWait(page, '.dm-menu a[href*="Page=dmprojects"]');
    await clickAndWait(page, 'button[value=dbinsert]');
    await page.fill('input[name=ProjectID]', 'ZP1');
    await page.fill('input[name=Description]', 'Zed rollout');
    await page.selectOption('select[name=ClientID]', 'ZED');
    await page.selectOption('select[name=DivisionID]', 'ENG');
    await page.check('input[name=Active]');
    await clickAndWait(page, '#dm-save');
    assert.equal((await page.textContent('#dm-message')).trim(), 'Saved.');
    assert.equal(await page.$eval('select[name=ClientID]', (s) => s.value), 'ZED');

    // Delete asks first; dismissed, nothing happens.
    page.once('dialog', (d) => d.dismiss());
    await page.click('button[value=dbdelete]');
    await page.waitForTimeout(300);
    assert.equal(await page.inputValue('input[name=ProjectID]'), 'ZP1');

    await clickAndWait(page, 'nav a:has-text("Timesheet")');
    assert.ok((await optionTexts(page, 'select[name="Client-0"]')).includes('ZED'));
    assert.ok((await optionTexts(page, 'select[name="Project-0"]')).includes('ZP1'));
  },

  // The list sorts by the date a click on its heading asks for, both ways,
  // and the form opens the list's first row; the search opens the record
  // whose key it names.
  async browseListSortsAndSearchOpensTheRecord({ page, base }) {
    sql("INSERT INTO EmployeeTime (EmployeeID,Date,ClientID,Hours) VALUES " +
        "('alice','2031-05-03','ACME',1),('alice','2031-05-01','ACME',2),('alice','2031-05-02','ACME',3)");
    await signIn(page, base, 'admin');
    await page.goto(base + '/HoralogWeb.exe?Page=dmemptime&Action=dbfirst');
    const dates = async () => (await page.$$eval('#dm-browse tbody td:nth-child(2)',
      (tds) => tds.map((t) => t.textContent))).filter((d) => d !== '');
    const sortedBy = () => page.textContent('#dm-browse th[aria-sort]');
    await clickAndWait(page, '#dm-browse th a:has-text("Date")');
    let listed = await dates();
    assert.ok(listed.length >= 3);
    assert.deepEqual(listed, [...listed].sort(), 'ascending');
    assert.match(await sortedBy(), /Date/);
    assert.equal(await page.getAttribute('#dm-browse th[aria-sort]', 'aria-sort'), 'ascending');
    await clickAndWait(page, '#dm-browse th a:has-text("Date")');
    listed = await dates();
    assert.deepEqual(listed, [...listed].sort().reverse(), 'descending');
    assert.equal(listed[0], '2031-05-03');
    assert.equal(await page.inputValue('input[name=Date]'), '2031-05-03');
    assert.ok((await page.textContent('#dm-browse tr.dm-current')).includes('2031-05-03'));

    await page.goto(base + '/HoralogWeb.exe?Page=dmclients&Action=dbfirst');
    assert.equal(await page.inputValue('input[name=ClientID]'), 'ACME');
    await page.fill('#dm-find', 'GLOBEX');
    await Promise.all([page.waitForNavigation(), page.press('#dm-find', 'Enter')]);
    assert.equal(await page.inputValue('input[name=ClientID]'), 'GLOBEX');
    assert.equal(await page.inputValue('input[name=Name]'), 'Globex Corporation');
    assert.equal((await page.textContent('#dm-browse tr.dm-current td')).trim(), 'GLOBEX');
  },

  async employeeRecordsAnExpense({ page, base }) {
    await signIn(page, base, 'alice');
    // No editors of administrators in the menu; expenses and the own record are there.
    assert.equal(await page.locator('nav a:has-text("Data manager")').count(), 0);
    assert.equal(await page.locator('nav a:has-text("My record")').count(), 1);
    await clickAndWait(page, 'nav a:has-text("Expenses")');
    assert.equal((await page.textContent('h1')).trim(), 'Expenses');
    await clickAndWait(page, 'button[value=dbinsert]');
    assert.equal(await page.inputValue('input[name=EmployeeID]'), 'alice');
    await page.fill('input[name=Date]', '2027-03-02');
    await page.fill('input[name=Description]', 'Train to the client');
    await page.fill('input[name=Amount]', '42.80');
    const types = await optionTexts(page, 'select[name=ExpenseType]');
    const type = types.find((t) => t.trim() !== '');
    if (type) await page.selectOption('select[name=ExpenseType]', { label: type });
    await clickAndWait(page, '#dm-save');
    assert.equal((await page.textContent('#dm-message')).trim(), 'Saved.');
    assert.equal(await page.inputValue('input[name=Description]'), 'Train to the client');
    assert.equal(await page.inputValue('input[name=Amount]'), '42.8');
    assert.equal(await page.inputValue('input[name=Date]'), '2027-03-02');
    assert.equal(await page.inputValue('input[name=EmployeeID]'), 'alice');

    // The employee changes the description; Refresh reads it back.
    await page.fill('input[name=Description]', 'Train, return');
    await clickAndWait(page, '#dm-save');
    await clickAndWait(page, 'button[value=dbrefresh]');
    assert.equal(await page.inputValue('input[name=Description]'), 'Train, return');
  },
};
