// A week's whole cycle in a real browser: the employee fills hours, sees the
// totals, saves and submits; the manager picks the employee and approves.
const assert = require('assert');

const WEEK = '2027-03-03'; // a Wednesday; the week starts Monday 2027-03-01

async function signIn(page, base, id) {
  await page.goto(base + '/HoralogWeb.exe');
  await page.fill('#LoginID', id);
  await page.fill('#password', id);
  await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
}

async function openWeek(page, base, extra = '') {
  await page.goto(`${base}/HoralogWeb.exe?Page=TSheet&Submit=load&TSDate=${WEEK}${extra}`);
}

async function firstRealOption(page, select) {
  const values = await page.$$eval(`${select} option`, (os) => os.map((o) => o.textContent));
  const value = values.find((v) => v.trim() !== '');
  assert.ok(value, `${select} offers something`);
  await page.selectOption(select, { label: value });
  return value;
}

async function gridRows(page) {
  return page.$$eval('input[name^="D-1-"]:not([name$="-t"])', (inputs) =>
    inputs.map((input) => {
      const r = input.name.slice(4);
      const value = (name) => {
        const el = document.querySelector(`[name="${name}-${r}"]`);
        return el ? el.value : undefined;
      };
      return { client: value('Client'), project: value('Project'), comment: value('Comments'),
               d1: value('D-1'), d2: value('D-2') };
    }));
}

async function clickAndWait(page, selector) {
  await Promise.all([page.waitForNavigation(), page.click(selector)]);
}

module.exports = {
  async employeeFillsSavesSubmitsManagerApproves({ page, base }) {
    page.on('dialog', (d) => d.accept());
    await signIn(page, base, 'alice');
    await openWeek(page, base);
    assert.equal((await page.textContent('#ts-status')).trim(), 'UnSubmitted');
    assert.equal(await page.inputValue('#ts-date'), '2027-03-01');

    const client = await firstRealOption(page, 'select[name="Client-0"]');
    const project = await firstRealOption(page, 'select[name="Project-0"]');
    await firstRealOption(page, 'select[name="Task-0"]');
    await page.fill('input[name="D-1-0"]', '8');
    await page.fill('input[name="D-2-0"]', '7.5');
    await page.fill('input[name="D-1-1"]', '1');
    await page.fill('input[name="Comments-0"]', 'Design "review" <draft>');
    // Totals are worked out in the browser as the user types.
    assert.equal(await page.inputValue('input[name="D-1-t"]'), '9');
    assert.equal(await page.inputValue('input[name="D-2-t"]'), '7.5');

    await clickAndWait(page, 'button.btn-primary[value=save]');
    // Saved rows come back sorted by client, project and task.
    const rows = await gridRows(page);
    const saved = rows.find((r) => r.comment === 'Design "review" <draft>');
    assert.ok(saved, 'the row with the comment is back: ' + JSON.stringify(rows));
    assert.deepEqual([saved.client, saved.project, saved.d1, saved.d2], [client, project, '8', '7.5']);
    assert.ok(rows.some((r) => r.client === '' && r.d1 === '1'), 'the row without keys is kept');
    assert.equal(await page.inputValue('input[name="D-1-t"]'), '9');

    await clickAndWait(page, '#ts-submit');
    assert.equal((await page.textContent('#ts-status')).trim(), 'Submitted');

    // The manager takes over in the same browser.
    await signIn(page, base, 'manager');
    await openWeek(page, base);
    await Promise.all([page.waitForNavigation(), page.selectOption('select[name=EmployeeID]', 'alice')]);
    assert.ok((await gridRows(page)).some((r) => r.d1 === '8'), "alice's week is shown");
    assert.equal((await page.textContent('#ts-status')).trim(), 'Submitted');
    await clickAndWait(page, 'input[name=Submit][value=approve]');
    assert.equal((await page.textContent('#ts-status')).trim(), 'Approved');
    assert.equal(await page.$eval('select[name=EmployeeID]', (s) => s.value), 'alice');
  },

  async typedDateLoadsOnEnterAndSaveKeepsTheWeekOnScreen({ page, base }) {
    page.on('dialog', (d) => d.accept());
    await signIn(page, base, 'carol');
    await openWeek(page, base);
    await firstRealOption(page, 'select[name="Client-0"]');
    await page.fill('input[name="D-1-0"]', '3');

    // Keys in the date field change the date without leaving the page.
    const typeIntoDate = async () => {
      await page.click('#ts-date', { position: { x: 12, y: 12 } });
      for (let i = 0; i < 10; ++i) await page.keyboard.press('ArrowUp');
    };
    await page.evaluate(() => { window.stillHere = true; });
    await typeIntoDate();
    await page.waitForTimeout(500);
    assert.notEqual(await page.inputValue('#ts-date'), '2027-03-01');
    assert.ok(await page.evaluate(() => window.stillHere), 'typing a date does not reload');

    // Save stores the grid on screen under the week on screen.
    await clickAndWait(page, 'button.btn-primary[value=save]');
    assert.equal(await page.inputValue('#ts-date'), '2027-03-01');
    assert.equal(await page.inputValue('input[name="D-1-0"]'), '3');

    // Enter loads the typed week; nothing is saved into it.
    await typeIntoDate();
    await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
    assert.notEqual(await page.inputValue('#ts-date'), '2027-03-01');
    assert.equal(await page.inputValue('input[name="D-1-0"]'), '');
    await openWeek(page, base);
    assert.equal(await page.inputValue('input[name="D-1-0"]'), '3');
  },

  async warningsAheadOfThePageAreVisible({ page, base }) {
    await signIn(page, base, 'bob');
    await openWeek(page, base);
    await firstRealOption(page, 'select[name="Client-0"]');
    await page.fill('input[name="D-3-0"]', '20');
    // The page asks first; No keeps the page and goes to the cell.
    await page.evaluate(() => { window.stillHere = true; });
    await page.click('button.btn-primary[value=save]');
    const question = page.locator('dialog.ts-ask');
    assert.match(await question.textContent(), /Are you sure you want to bill over 18 hours a day\?.*row 1: 20 hours/s);
    await question.locator('button[value=no]').click();
    assert.ok(await page.evaluate(() => window.stillHere), 'No does not save');
    assert.equal(await page.evaluate(() => document.activeElement.name), 'D-3-0');
    await page.click('button.btn-primary[value=save]');
    await Promise.all([page.waitForNavigation(), question.locator('button[value=yes]').click()]);
    // The server's question stands in the page's notice area; the page
    // keeps its doctype first and renders in standards mode.
    const notice = page.locator('#ts-notices').getByText('Are you sure you want to bill over 18 hours a day?');
    assert.ok(await notice.isVisible(), 'the 18-hour message is visible in the notice area');
    assert.equal(await page.evaluate(() => document.compatMode), 'CSS1Compat');
    assert.equal((await page.textContent('#ts-flash')).trim(), 'Week saved');
    assert.equal(await page.inputValue('input[name="D-3-0"]'), '20');
    const withMessage = await page.evaluate(() => document.getElementById('ts-grid').getBoundingClientRect().width);
    await openWeek(page, base);
    assert.equal(await page.evaluate(() => document.compatMode), 'CSS1Compat');
    assert.ok(!(await page.locator('#ts-notices').isVisible()), 'no message, no notice area');
    assert.equal(await page.evaluate(() => document.getElementById('ts-grid').getBoundingClientRect().width),
                 withMessage, 'the grid is laid out alike with and without the message');
  },
};
