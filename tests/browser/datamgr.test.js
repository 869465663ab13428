// The data manager in a real browser: an administrator adds a client and a
// project that the timesheet then offers; an employee records an expense.
const assert = require('assert');

async function signIn(page, base, id) {
  await page.goto(base + '/HoralogWeb.exe');
  await page.fill('#LoginID', id);
  await page.fill('#password', id);
  await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
}

async function clickAndWait(page, selector) {
  await Promise.all([page.waitForNavigation(), page.click(selector)]);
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
    // A rate that is not a number is refused; the form comes back as typed.
    await clickAndWait(page, '#dm-save');
    assert.ok(await page.getByText("Rate: 'abc' is not a number").isVisible());
    assert.equal(await page.inputValue('input[name=Name]'), 'Zed & "Sons" <Ltd>');
    assert.equal(await page.inputValue('input[name=EditID]'), '');
    await page.fill('input[name=Rate]', '95.5');
    await clickAndWait(page, '#dm-save');
    assert.equal((await page.textContent('#dm-message')).trim(), 'Saved.');
    assert.equal(await page.inputValue('input[name=Name]'), 'Zed & "Sons" <Ltd>');
    assert.equal(await page.inputValue('input[name=Rate]'), '95.5');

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
