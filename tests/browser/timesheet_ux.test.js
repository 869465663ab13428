// The timesheet as people use it: a refused save keeps what was typed, a
// cell that is no number of hours blocks Save, rows on demand, the lists
// that follow each other, keyboard moves, and the phone layout.
const assert = require('assert');
const { sql, signIn } = require('./support');
const path = require('path');

async function openWeek(page, base, week) {
  await page.goto(`${base}/HoralogWeb.exe?Page=TSheet&Submit=load&TSDate=${week}`);
}

async function clickAndWait(page, selector) {
  await Promise.all([page.waitForNavigation(), page.click(selector)]);
}

const options = (page, select) =>
  page.$$eval(`${select} option`, (os) => os.map((o) => o.value).filter((v) => v !== ''));

module.exports = {
  async refusedSaveKeepsTheTypedHours({ page, base, ctx }) {
    page.on('dialog', (d) => d.accept());
    await signIn(page, base, 'alice');
    await openWeek(page, base, '2027-05-05');
    // A second tab on the same week saves first.
    const other = await ctx.newPage();
    await openWeek(other, base, '2027-05-05');
    await other.selectOption('select[name="Client-0"]', 'ACME');
    await other.fill('input[name="D-1-0"]', '4');
    await clickAndWait(other, 'button.btn-primary[value=save]');
    assert.equal((await other.textContent('#ts-flash')).trim(), 'Week saved');
    await other.close();

    await page.selectOption('select[name="Client-0"]', 'GLOBEX');
    await page.fill('input[name="D-2-0"]', '6');
    await page.fill('input[name="Comments-0"]', 'typed here');
    await clickAndWait(page, 'button.btn-primary[value=save]');
    const flash = await page.textContent('#ts-flash.flash-bad');
    assert.match(flash, /Not saved: this week was changed/);
    assert.equal(await page.inputValue('input[name="D-2-0"]'), '6', 'typed hours stay');
    assert.equal(await page.inputValue('input[name="Comments-0"]'), 'typed here');
    assert.equal(await page.inputValue('select[name="Client-0"]'), 'GLOBEX');
    assert.equal(await page.inputValue('input[name="D-1-0"]'), '', 'not the stored week');
    // Reloading shows what the other tab stored.
    await clickAndWait(page, '#ts-reload');
    assert.equal(await page.inputValue('input[name="D-1-0"]'), '4');
    assert.equal(await page.inputValue('input[name="D-2-0"]'), '');
  },

  async invalidCellBlocksSave({ page, base }) {
    await signIn(page, base, 'bob');
    await openWeek(page, base, '2027-05-12');
    await page.selectOption('select[name="Client-0"]', 'ACME');
    await page.evaluate(() => { window.stillHere = true; });
    const cases = [
      ['.', /separator alone/],
      ['1,5', /Use a point/],
      ['8h', /Hours only/],
      ['abc', /Hours only/],
      ['-2', /cannot be negative/],
      ['25', /More than 24 hours/],
    ];
    for (const [text, reason] of cases) {
      await page.fill('input[name="D-1-0"]', text);
      await page.click('button.btn-primary[value=save]');
      await page.waitForTimeout(150);
      assert.ok(await page.evaluate(() => window.stillHere), `"${text}" does not save`);
      assert.match(await page.textContent('#ts-check'), reason, text);
      assert.equal(await page.getAttribute('input[name="D-1-0"]', 'aria-invalid'), 'true', text);
      assert.equal(await page.evaluate(() => document.activeElement.name), 'D-1-0', text);
    }
    // Fixed, the message goes and the week saves; a point always reads.
    await page.fill('input[name="D-1-0"]', '7.5');
    assert.ok(!(await page.isVisible('#ts-check')), 'the explanation goes once fixed');
    await clickAndWait(page, 'button.btn-primary[value=save]');
    assert.equal((await page.textContent('#ts-flash')).trim(), 'Week saved');
    assert.equal(await page.inputValue('input[name="D-1-0"]'), '7.5');
  },

  async storedCorrectionCountsInTheTotals({ page, base }) {
    await signIn(page, base, 'bob');
    await openWeek(page, base, '2027-07-07');
    await page.selectOption('select[name="Client-0"]', 'ACME');
    await page.fill('input[name="D-1-0"]', '8');
    await page.fill('input[name="D-2-0"]', '3');
    await clickAndWait(page, 'button.btn-primary[value=save]');
    // A correction booked elsewhere: Tuesday's 3 hours become -2.
    sql("UPDATE EmployeeTime SET Hours=-2 WHERE EmployeeID='bob' AND Hours=3 " +
        "AND Date LIKE '2027-07-06%'");
    await openWeek(page, base, '2027-07-07');
    const cell = 'input[name="D-2-0"]';
    assert.equal(await page.inputValue(cell), '-2');
    assert.equal(await page.getAttribute(cell, 'aria-invalid'), null, 'not marked as an error');
    assert.match(await page.getAttribute(cell, 'title'), /correction/);
    assert.match(await page.textContent('#ts-weektotal'), /^Week total 6 h.*corrections of -2 h/);
    assert.equal(await page.inputValue('input[name="D-2-t"]'), '-2');
    await page.screenshot({ path: path.join(__dirname, 'artifacts', 'stored-correction.png') });
    // The week saves as it stands, the correction kept.
    await clickAndWait(page, 'button.btn-primary[value=save]');
    assert.equal((await page.textContent('#ts-flash')).trim(), 'Week saved');
    assert.equal(Number(sql("SELECT SUM(Hours) FROM EmployeeTime WHERE EmployeeID='bob' " +
                            "AND Date >= '2027-07-05' AND Date < '2027-07-12'")), 6);
    // Typed anew, a negative value is still refused.
    await page.fill('input[name="D-3-0"]', '-1');
    await page.click('button.btn-primary[value=save]');
    await page.waitForTimeout(150);
    assert.match(await page.textContent('#ts-check'), /cannot be negative/);
  },

  async rowsOnDemandListsAndKeyboard({ page, base }) {
    page.on('dialog', (d) => d.accept());
    await signIn(page, base, 'manager');
    // Last week: one row with a comment.
    await openWeek(page, base, '2027-06-02');
    await page.selectOption('select[name="Client-0"]', 'ACME');
    await page.selectOption('select[name="Project-0"]', 'WEBSHOP');
    await page.selectOption('select[name="Task-0"]', 'DEV');
    await page.fill('input[name="Comments-0"]', 'stand-up');
    await page.fill('input[name="D-1-0"]', '2');
    await clickAndWait(page, 'button.btn-primary[value=save]');

    await openWeek(page, base, '2027-06-09');
    // The project list follows the client; the task list the project.
    await page.selectOption('select[name="Client-1"]', 'GLOBEX');
    const projects = await options(page, 'select[name="Project-1"]');
    assert.ok(projects.includes('MOBILE') && !projects.includes('WEBSHOP'),
              `other clients' projects hidden: ${projects}`);
    await page.selectOption('select[name="Project-1"]', 'MOBILE');
    const tasks = await options(page, 'select[name="Task-1"]');
    assert.ok(tasks.includes('TEST') && !tasks.includes('DEV'), `tasks follow the project: ${tasks}`);
    assert.ok(tasks.includes('HOLIDAY'), 'a task tied to no project is offered everywhere');

    // Copy last week's rows: keys and comment, no hours, into the empty rows.
    await page.click('#ts-copyweek');
    await page.waitForSelector('#ts-flash');
    assert.match(await page.textContent('#ts-flash'), /Copied 1 row/);
    assert.equal(await page.inputValue('select[name="Client-0"]'), 'ACME');
    assert.equal(await page.inputValue('select[name="Task-0"]'), 'DEV');
    assert.equal(await page.inputValue('input[name="Comments-0"]'), 'stand-up');
    assert.equal(await page.inputValue('input[name="D-1-0"]'), '');

    // Add row: a new last row with fresh field names.
    const before = await page.$$eval('input[name^="D-1-"]:not([name$="-t"])', (l) => l.length);
    await page.click('#ts-addrow');
    const n = before;
    assert.equal(await page.$$eval('input[name^="D-1-"]:not([name$="-t"])', (l) => l.length), before + 1);
    await page.selectOption(`select[name="Client-${n}"]`, 'INITECH');

    // Keyboard: typing replaces, Enter goes down, arrows move across.
    await page.fill('input[name="D-1-0"]', '3');
    await page.click('input[name="D-2-0"]');
    await page.click('input[name="D-1-0"]');
    await page.keyboard.type('5');
    await page.keyboard.press('Enter');
    await page.keyboard.type('1');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.type('2');
    assert.equal(await page.inputValue('input[name="D-1-0"]'), '5');
    assert.equal(await page.inputValue('input[name="D-1-1"]'), '1');
    assert.equal(await page.inputValue('input[name="D-2-1"]'), '2');
    await page.click(`input[name="D-3-${n}"]`);
    await page.keyboard.type('20');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.type('20');
    assert.equal(await page.inputValue('input[name="D-1-t"]'), '6');
    assert.match(await page.textContent('#ts-weektotal'), /Week total 48 h of 40 h · 8 h overtime/);

    await page.fill(`input[name="D-3-${n}"]`, '4');
    await page.fill(`input[name="D-4-${n}"]`, '');
    await clickAndWait(page, 'button.btn-primary[value=save]');
    const saved = await page.$$eval('select[name^="Client-"]', (all) => all.map((s) => {
      const r = s.name.slice(7);
      return `${s.value}:${document.querySelector(`[name="D-3-${r}"]`).value}`;
    }).filter((t) => t !== ':'));
    assert.ok(saved.includes('INITECH:4'), `the added row is saved: ${saved}`);
    assert.ok(saved.includes('ACME:'), `the copied row is saved: ${saved}`);
  },

  async phoneLayoutHasNoPageOverflow({ page, base }) {
    await page.setViewportSize({ width: 390, height: 844 });
    await signIn(page, base, 'manager');
    await openWeek(page, base, '2027-06-09');
    const sizes = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth, view: document.documentElement.clientWidth,
      grid: document.querySelector('.ts-grid-wrap').scrollWidth,
    }));
    assert.ok(sizes.page <= sizes.view, `the page itself does not scroll sideways: ${JSON.stringify(sizes)}`);
    assert.ok(sizes.grid > sizes.view, 'the day cells scroll inside the grid');
    // One label per row stands in for the key columns and stays put.
    assert.ok(!(await page.isVisible('select[name="Client-0"]')));
    assert.match(await page.textContent('tr:nth-child(2) .ts-rowlabel'), /ACME · WEBSHOP · DEV/);
    const x = async () => page.$eval('tr:nth-child(2) .ts-label', (td) => td.getBoundingClientRect().left);
    const left = await x();
    await page.$eval('.ts-grid-wrap', (w) => { w.scrollLeft = 200; });
    assert.equal(await x(), left, 'row labels stay while the days scroll');
    // The label opens the row's choices.
    await page.click('tr:nth-child(2) .ts-rowlabel');
    assert.ok(await page.isVisible('dialog.ts-keyeditor select[name="Project-0"]'));
    await page.click('dialog.ts-keyeditor button');
    assert.ok(!(await page.isVisible('dialog.ts-keyeditor')));
    assert.equal(await page.$eval('select[name="Project-0"]', (s) => s.closest('td').className), 'ts-key');
    await page.screenshot({ path: require('path').join(__dirname, 'artifacts', 'phone-timesheet.png'), fullPage: true });
  },
};

module.exports.inboxApprovesAWeek = async function ({ page, base }) {
  await signIn(page, base, 'carol');
  await openWeek(page, base, '2027-07-07');
  await page.selectOption('select[name="Client-0"]', 'NORTHWIND');
  await page.fill('input[name="D-1-0"]', '6');
  await clickAndWait(page, 'button.btn-primary[value=save]');
  await clickAndWait(page, '#ts-submit');
  assert.equal((await page.textContent('#ts-flash')).trim(), 'Submitted for approval');

  await signIn(page, base, 'manager');
  await clickAndWait(page, 'nav a:has-text("Approvals")');
  const row = 'tr[data-employee="carol"][data-week="2027-07-05"]';
  assert.match(await page.textContent(row), /Carol Clark.*Week of 5 Jul 2027.*Standard.*6/s);
  await clickAndWait(page, `${row} button[value=approve]`);
  assert.match(await page.textContent('.flash'), /Approved carol's week of 5 Jul/);
  assert.equal(await page.locator(row).count(), 0, 'the approved week leaves the inbox');
};
