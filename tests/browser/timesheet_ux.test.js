// The timesheet as people use it: a refused save keeps what was typed, a
// cell that is no number of hours blocks Save, rows on demand, the lists
// that follow each other, keyboard moves, and the phone layout.
const assert = require('assert');
const { sql, signIn, withRegional } = require('./support');
const fs = require('fs');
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
      ['1:75', /Minutes after the colon go up to 59/],
      ['8x', /Hours only/],
      ['1.5.2', /Hours only/],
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

  async typedHoursAreSentInTheRegionalForm({ page, base }) {
    // typed, sent under a decimal point, sent under a decimal comma
    const cases = [
      ['1:30', '1.5', '1,5'],
      ['1,5', '1.5', '1,5'],
      ['1.5', '1.5', '1,5'],
      ['8h', '8', '8'],
      ['2,5 h', '2.5', '2,5'],
      ['90m', '1.5', '1,5'],
      ['1h15', '1.25', '1,25'],
      ['0:20', '0.33', '0,33'],
      ['7', '7', '7'],
    ];
    const cell = (k) => `input[name="D-${(k % 7) + 1}-${Math.floor(k / 7)}"]`;
    let posted = null;
    page.on('request', (r) => { if (r.method() === 'POST') posted = new URLSearchParams(r.postData() || ''); });
    const run = async (week, column) => {
      await signIn(page, base, 'bob');
      await openWeek(page, base, week);
      await page.selectOption('select[name="Client-0"]', 'ACME');
      await page.selectOption('select[name="Client-1"]', 'GLOBEX');
      for (const [k, [typed]] of cases.entries()) await page.fill(cell(k), typed);
      assert.match(await page.textContent('#ts-weektotal'), /^Week total 25\.08 h/, 'the totals read them too');
      await clickAndWait(page, 'button.btn-primary[value=save]');
      assert.equal((await page.textContent('#ts-flash')).trim(), 'Week saved');
      for (const [k, c] of cases.entries()) {
        const name = cell(k).slice(12, -2);
        assert.equal(posted.get(name), c[column], `"${c[0]}" is sent as ${c[column]}`);
        assert.equal((await page.inputValue(cell(k))).replace(',', '.'), c[1], `"${c[0]}" is stored`);
      }
    };
    await run('2027-09-01', 1);
    await withRegional({ DecimalSeparator: ',', ThousandSeparator: '.' }, () => run('2027-09-08', 2));
  },

  async submitSavesTheUnsavedChangesFirst({ page, base }) {
    await signIn(page, base, 'carol');
    await openWeek(page, base, '2027-09-15');
    await page.selectOption('select[name="Client-0"]', 'NORTHWIND');
    await page.fill('input[name="D-2-0"]', '6:30');
    await clickAndWait(page, '#ts-submit');
    assert.equal((await page.textContent('#ts-flash')).trim(), 'Week saved and submitted for approval');
    assert.equal((await page.textContent('#ts-status')).trim(), 'Submitted');
    assert.equal(await page.inputValue('input[name="D-2-0"]'), '6.5');
    assert.equal(sql("SELECT Hours||' '||Submitted FROM EmployeeTime WHERE EmployeeID='carol' " +
                     "AND Hours<>0 AND Date >= '2027-09-13' AND Date < '2027-09-20'"), '6.5 1');
  },

  async divisionsRequiredColumnsAreAskedForBeforeSave({ page, base }) {
    // The division's option file asks for a project and a task on rows with hours.
    const division = sql("SELECT DivisionID FROM Employees WHERE EmployeeID='carol'");
    const file = path.join(process.env.SITE_DIR, 'TSData', `${division}QXHoralog.ini`);
    assert.ok(!fs.existsSync(file) && sql(`SELECT COUNT(*) FROM Config WHERE DivisionID='${division}'`) === '0',
              'the division has the default options');
    fs.writeFileSync(file, '[Options]\nForceProject=1\nForceTask=1\n');
    try {
      await signIn(page, base, 'carol');
      await openWeek(page, base, '2027-09-22');
      await page.selectOption('select[name="Client-0"]', 'NORTHWIND');
      await page.fill('input[name="D-1-0"]', '4');
      await page.evaluate(() => { window.stillHere = true; });
      await page.click('button.btn-primary[value=save]');
      const question = page.locator('dialog.ts-ask');
      const text = await question.textContent();
      assert.match(text, /Row 1 has hours but no project/);
      assert.match(text, /Row 1 has hours but no task/);
      await question.locator('button[value=no]').click();
      assert.ok(await page.evaluate(() => window.stillHere), 'No does not save');
      // A hint, not a rule: Yes saves the row as it is.
      await page.click('button.btn-primary[value=save]');
      await Promise.all([page.waitForNavigation(), question.locator('button[value=yes]').click()]);
      assert.equal((await page.textContent('#ts-flash')).trim(), 'Week saved');
      assert.equal(await page.inputValue('input[name="D-1-0"]'), '4');
    } finally {
      fs.unlinkSync(file);
    }
  },

  async holidaysAreMarkedAndCountedInTheWeekTotal({ page, base }) {
    const division = sql("SELECT DivisionID FROM Employees WHERE EmployeeID='carol'");
    sql(`INSERT INTO Holidays (HolidayDate, DivisionID, Holiday) VALUES ('2027-10-06', '${division}', 'Harvest Day')`);
    try {
      await signIn(page, base, 'carol');
      await openWeek(page, base, '2027-10-05');
      const marked = await page.$$eval('#ts-grid tr:first-child td.ts-holiday', (cells) =>
        cells.map((c) => `${c.firstChild.textContent.trim()}|${c.title}`));
      assert.deepEqual(marked, ['We|Harvest Day'], 'Wednesday the 6th is the holiday');
      await page.selectOption('select[name="Client-0"]', 'NORTHWIND');
      await page.fill('input[name="D-1-0"]', '4');
      await page.fill('input[name="D-3-0"]', '8');
      assert.match(await page.textContent('#ts-weektotal'), /^Week total 12 h of 40 h .* · 8 h on holidays$/);
    } finally {
      sql("DELETE FROM Holidays WHERE Holiday='Harvest Day'");
    }
  },

  async rowPickerFindsARowByKeyboard({ page, base }) {
    await signIn(page, base, 'alice');
    await openWeek(page, base, '2027-10-20');
    const picker = 'tr:has(input[name="D-1-1"]) .ts-pickfield';
    const options = () => page.$$eval('.ts-picklist:not([hidden]) li', (l) => l.map((li) => li.textContent));
    await page.focus(picker);
    // Codes and names both find a row; every word must match.
    for (const [typed, first] of [['acme dev', 'ACME · WEBSHOP · DEV'], ['web shop design', 'ACME · WEBSHOP · DESIGN']]) {
      await page.fill(picker, '');
      await page.keyboard.type(typed);
      const found = await options();
      assert.ok(found.length > 0 && found[0].startsWith(first + ' — '), `"${typed}": ${found}`);
      assert.ok(found.every((t) => typed.split(' ').every((w) => t.toLowerCase().includes(w))), `"${typed}": ${found}`);
    }
    await page.fill(picker, '');
    await page.keyboard.type('zzzz');
    assert.deepEqual(await options(), ['No client, project or task matches']);
    // Arrows and Enter take the row into the selects the form sends; the hours follow.
    await page.fill(picker, '');
    await page.keyboard.type('acme');
    const found = await options();
    const dev = found.findIndex((t) => t.startsWith('ACME · WEBSHOP · DEV'));
    assert.ok(dev >= 0, String(found));
    for (let i = 0; i < dev; ++i) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    assert.deepEqual(await Promise.all(['Client-1', 'Project-1', 'Task-1'].map((n) => page.inputValue(`select[name="${n}"]`))),
                     ['ACME', 'WEBSHOP', 'DEV']);
    assert.equal(await page.evaluate(() => document.activeElement.name), 'D-1-1', 'on to the hours');
    await page.keyboard.type('2');
    await clickAndWait(page, 'button.btn-primary[value=save]');
    assert.equal(sql("SELECT ClientID||ProjectID||TaskID||' '||Hours FROM EmployeeTime WHERE EmployeeID='alice' " +
                     "AND Hours<>0 AND Date >= '2027-10-18' AND Date < '2027-10-25'"), 'ACMEWEBSHOPDEV 2');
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
    // At 1280 px the whole week fits, a long comment too: the row totals
    // stand inside the grid's area, no day buttons.
    await page.fill(`input[name="Comments-${n}"]`, 'a comment much longer than its field '.repeat(4));
    const fit = await page.$eval('.ts-grid-wrap', (w) => ({
      wrap: w.getBoundingClientRect().right, scroll: w.scrollWidth - w.clientWidth,
      total: w.querySelector('tr:nth-child(2)').lastElementChild.getBoundingClientRect().right,
    }));
    assert.ok(fit.total <= fit.wrap && fit.scroll === 0, `the Total column is in view: ${JSON.stringify(fit)}`);
    assert.equal(await page.locator('tr:nth-child(2) input[name^="D-"]:visible').count(), 7);
    assert.ok(!(await page.isVisible('.ts-daypick')));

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

  async phoneShowsOneDayAtATime({ page, base }) {
    await page.setViewportSize({ width: 390, height: 844 });
    await signIn(page, base, 'manager');
    await openWeek(page, base, '2027-06-09');
    const sizes = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth, view: document.documentElement.clientWidth,
      grid: document.querySelector('.ts-grid-wrap').scrollWidth,
      wrap: document.querySelector('.ts-grid-wrap').clientWidth,
    }));
    assert.ok(sizes.page <= sizes.view && sizes.grid <= sizes.wrap,
              `neither the page nor the grid scrolls sideways: ${JSON.stringify(sizes)}`);
    // One label per row stands in for the key columns: the picked row's
    // names on two lines, the codes in the tooltip.
    assert.ok(!(await page.isVisible('select[name="Client-0"]')));
    assert.deepEqual(await page.$$eval('tr:nth-child(2) .ts-rowlabel .ts-labelline', (l) => l.map((e) => e.textContent)),
                     ['Acme Widgets Ltd · Acme web shop', 'Development']);
    assert.equal(await page.getAttribute('tr:nth-child(2) .ts-rowlabel', 'title'), 'ACME · WEBSHOP · DEV');
    // The label opens the row's choices and its comment.
    await page.click('tr:nth-child(2) .ts-rowlabel');
    assert.ok(await page.isVisible('dialog.ts-keyeditor select[name="Project-0"]'));
    assert.ok(await page.isVisible('dialog.ts-keyeditor .ts-pickfield'), 'the picker is in the dialog');
    assert.ok(await page.isVisible('dialog.ts-keyeditor input[name="Comments-0"]'), 'the comment is in the dialog');
    await page.click('dialog.ts-keyeditor button');
    assert.ok(!(await page.isVisible('dialog.ts-keyeditor')));
    assert.equal(await page.$eval('select[name="Project-0"]', (s) => s.closest('td').className), 'ts-key');

    // The day buttons show one day's cells at a time; what is typed on one
    // day stays when another is shown, the totals follow the typing.
    const shownDays = () => page.$$eval('tr:nth-child(2) input[name^="D-"]', (l) =>
      l.filter((i) => i.getClientRects().length).map((i) => i.name));
    const day = (n) => `.ts-daypick button[data-day="${n}"]`;
    await page.click(day(3));
    assert.deepEqual(await shownDays(), ['D-3-0']);
    await page.fill('input[name="D-3-0"]', '2:30');
    await page.fill('input[name="D-3-1"]', 'abc');
    // Wednesday held 4 hours in another row, the week 12.
    assert.equal(await page.textContent(`${day(3)} .ts-daysum`), '6.5');
    await page.click(day(5));
    assert.deepEqual(await shownDays(), ['D-5-0']);
    await page.fill('input[name="D-5-0"]', '3');
    assert.equal(await page.inputValue('input[name="D-3-0"]'), '2:30', 'the hidden day keeps its hours');
    assert.match(await page.textContent('#ts-weektotal'), /^Week total 17\.5 h/);
    // Arrows move on to the next day, which comes into view.
    await page.focus('input[name="D-5-0"]');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.name), 'D-6-0');
    assert.equal(await page.getAttribute(day(6), 'aria-selected'), 'true');
    // The check brings a bad cell on a hidden day into view.
    await page.evaluate(() => { window.stillHere = true; });
    await page.click('button.btn-primary[value=save]');
    assert.ok(await page.evaluate(() => window.stillHere), 'a bad cell does not save');
    assert.match(await page.textContent('#ts-check'), /We, row 2: “abc”/);
    assert.equal(await page.getAttribute(day(3), 'aria-selected'), 'true');
    assert.ok(await page.isVisible('input[name="D-3-1"]:focus'));
    await page.fill('input[name="D-3-1"]', '');
    await page.click(day(5));
    await page.screenshot({ path: path.join(__dirname, 'artifacts', 'phone-timesheet.png'), fullPage: true });
    await clickAndWait(page, 'button.btn-primary[value=save]');
    assert.equal((await page.textContent('#ts-flash')).trim(), 'Week saved');

    // Read back: both days hold their hours, the day shown last is shown again.
    await openWeek(page, base, '2027-06-09');
    assert.deepEqual([await page.inputValue('input[name="D-3-0"]'), await page.inputValue('input[name="D-5-0"]')],
                     ['2.5', '3']);
    assert.equal(await page.getAttribute(day(5), 'aria-selected'), 'true');
    assert.equal(sql("SELECT group_concat(substr(Date, 1, 10) || '=' || Hours, ' ') FROM " +
                     "(SELECT Date, Hours FROM EmployeeTime WHERE EmployeeID='manager' AND ClientID='ACME' " +
                     "AND Hours<>0 AND Date >= '2027-06-07' AND Date < '2027-06-14' ORDER BY Date)"),
                 '2027-06-07=5 2027-06-09=2.5 2027-06-11=3');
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
