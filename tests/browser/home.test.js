// The home page after sign-in, for an employee and for a manager.
const assert = require('assert');
const { signIn } = require('./support');

module.exports = {
  async homePageForEmployeeAndManager({ page, base }) {
    await signIn(page, base, 'alice');
    // Signing in lands here; Home is the menu's first item.
    assert.ok(await page.isVisible('#home-own'));
    assert.equal(await page.textContent('nav a:first-child'), 'Home');
    assert.match(await page.textContent('#home-week'), /This week\s*[\d.]+ h\s*of 40 h/);
    assert.match(await page.textContent('#home-banked'), /Banked time: -?[\d.]+ h/);
    assert.equal(await page.locator('#home-own svg.chart rect.bar').count(), 6);
    assert.equal(await page.locator('#home-waiting').count(), 0, 'no team for an employee');
    // A week's bar opens that week.
    await Promise.all([page.waitForNavigation(),
                       page.locator('#home-own svg.chart a').last().click()]);
    assert.ok(await page.$('#ts-grid'), 'the bar leads to the timesheet');

    await signIn(page, base, 'manager');
    assert.ok(await page.isVisible('#home-waiting'));
    assert.match(await page.textContent('#home-missing h2'), /Not submitted for the week of/);
    const missing = page.locator('#home-missing li a').first();
    if (await missing.count()) {
      const href = await missing.getAttribute('href');
      assert.match(href, /Submit=load&TSDate=\d{4}-\d\d-\d\d&BillingType=0&EmployeeID=/);
    }
    await Promise.all([page.waitForNavigation(), page.click('#home-inbox')]);
    assert.ok(await page.$('.inbox-head'), 'the inbox link opens the inbox');
  },
};
