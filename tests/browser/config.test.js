// The configuration page in a real browser: an administrator changes the
// number of timesheet rows and the grid follows; a number that does not read
// saves nothing; other employees are refused.
const assert = require('assert');
const path = require('path');

const EMPTY_WEEK = '2031-06-04'; // no demo rows that far ahead

async function signIn(page, base, id) {
  await page.goto(base + '/HoralogWeb.exe');
  await page.fill('#LoginID', id);
  await page.fill('#password', id);
  await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
}

async function openConfig(page, base) {
  await page.goto(base + '/HoralogWeb.exe?Page=Menu&Action=config');
}

async function save(page) {
  await Promise.all([page.waitForNavigation(), page.click('#cf-save')]);
}

async function gridRowCount(page, base) {
  await page.goto(`${base}/HoralogWeb.exe?Page=TSheet&Submit=load&TSDate=${EMPTY_WEEK}`);
  return page.$$eval('input[name^="D-1-"]:not([name$="-t"])', (inputs) => inputs.length);
}

module.exports = {
  async adminChangesTimesheetRowsAndTheGridFollows({ page, base }) {
    await signIn(page, base, 'admin');
    await openConfig(page, base);
    const before = await page.inputValue('#cf-rows');
    assert.equal(await gridRowCount(page, base), Number(before));
    try {
      await openConfig(page, base);
      await page.fill('#cf-rows', '4');
      await save(page);
      assert.match(await page.textContent('.cf-ok'), /Configuration saved\./);
      assert.equal(await page.inputValue('#cf-rows'), '4');
      await page.screenshot({ path: path.join(__dirname, 'artifacts', 'config-saved.png'), fullPage: true });
      assert.equal(await gridRowCount(page, base), 4);

      // A number that does not read: a clear message, nothing stored.
      await openConfig(page, base);
      await page.fill('#cf-rows', '6');
      await page.fill('input[name=HoursPerDay]', '-');
      await save(page);
      assert.match(await page.textContent('.cf-error'),
                   /Nothing was saved: Hours per day must be a number/);
      assert.equal(await page.inputValue('#cf-rows'), '4');
      assert.equal(await gridRowCount(page, base), 4);

      // The way back to the timesheet.
      await openConfig(page, base);
      await Promise.all([page.waitForNavigation(), page.click('a.cf-back')]);
      assert.ok(await page.$('#ts-grid'), 'the link leads to the timesheet');
    } finally {
      await openConfig(page, base);
      await page.fill('#cf-rows', before);
      await save(page);
    }
    assert.equal(await gridRowCount(page, base), Number(before));
  },

  async employeesAreRefused({ page, base }) {
    await signIn(page, base, 'alice');
    await openConfig(page, base);
    assert.match(await page.textContent('body'),
                 /Only administrators can change configuration options/);
    assert.equal(await page.$('#cf-form'), null);
  },
};
