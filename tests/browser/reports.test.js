// Reports in a real browser: a manager runs the weekly timesheet and an
// invoice for one client from the reports page (the page asks for the
// client), sees the totals the database holds, the invoice's picture loads,
// the PDF and CSV download through the page to that manager alone, and the
// invoice prints again by its number.
const assert = require('assert');
const { sql, signIn } = require('./support');
const fs = require('fs');
const { request } = require('playwright-core');

// "#,##0.00" with a point and commas, as the report prints amounts.
function dec(value) {
  const [whole, cents] = Number(value).toFixed(2).split('.');
  return whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',') + '.' + cents;
}

async function run(page, base, report, from, to) {
  await page.goto(base + '/HoralogWeb.exe?Page=Menu&Action=reports');
  await page.check(`input[name="Report"][value="${report}"]`);
  await page.fill('#rp-from', from);
  await page.fill('#rp-to', to);
  await Promise.all([page.waitForNavigation(), page.click('#rp-run')]);
  assert.ok(!(await page.content()).includes('>Back</a>'), 'no error message');
}

// The downloads are attachments the browser saves, sent by the program to
// whoever ran the report: a request without a sign-in gets the sign-in page,
// and the web server hands out nothing of the run under Temp/ but pictures.
async function downloadsOpen(page, base) {
  const saved = {};
  const anonymous = await request.newContext();
  for (const kind of ['pdf', 'csv']) {
    const href = await page.getAttribute(`#rp-${kind}`, 'href');
    assert.ok(href.startsWith('/HoralogWeb.exe?'), href);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(`#rp-${kind}`)]);
    assert.ok(download.suggestedFilename().endsWith('.' + kind), download.suggestedFilename());
    saved[kind] = fs.readFileSync(await download.path());
    const again = await page.request.get(base + href);
    assert.equal(again.headers()['cache-control'], 'no-store');
    assert.match(again.headers()['content-disposition'], /^attachment; filename="/);
    const stranger = await anonymous.get(base + href);
    assert.ok(!(await stranger.body()).equals(saved[kind]), `no ${kind} without a sign-in`);
    assert.ok((await stranger.text()).includes('Sign in'));
    const file = new URLSearchParams(href.split('?')[1]).get('File');
    for (const name of [file, file.replace(/\.\w+$/, '.html')]) {
      const direct = await anonymous.get(base + '/Temp/' + name);
      assert.equal(direct.status(), 403, name);
    }
  }
  await anonymous.dispose();
  assert.equal(saved.pdf.subarray(0, 5).toString(), '%PDF-');
  return saved.csv.toString('utf8');
}

module.exports = {
  async managerRunsWeeklyTimesheetAndInvoice({ page, base }) {
    await signIn(page, base, 'manager');
    // The reports page is reached from the timesheet page's menu.
    await Promise.all([page.waitForNavigation(), page.click('nav >> text=Reports')]);
    assert.ok(await page.isChecked('input[name="Report"]:first-of-type'));
    for (const name of ['Weekly timesheet', 'Invoice', 'Hours by client and project'])
      assert.ok(await page.$(`input[name="Report"][value="${name}"]`), name);
    assert.ok(await page.$('select[name="EmployeeID"]'), 'managers choose an employee');
    // A quick choice fills both dates.
    await page.click('button[data-period="last-month"]');
    assert.match(await page.inputValue('#rp-from'), /^\d{4}-\d{2}-01$/);
    if (process.env.HORALOG_SHOTS) await page.screenshot({ path: '/tmp/shot-page.png', fullPage: true });

    const [from, to] = sql('SELECT MIN(Date), MAX(Date) FROM EmployeeTime').split('|');
    const hours = Number(sql('SELECT SUM(Hours) FROM EmployeeTime'));
    await run(page, base, 'Weekly timesheet', from, to);
    const text = await page.textContent('body');
    assert.ok(text.includes('Weekly timesheet'));
    assert.ok(text.includes(`For period ${from} to ${to}`));
    assert.ok(text.includes(dec(hours)), `the grand total ${dec(hours)} is shown`);
    // On a phone the pages are scaled to the screen; printed, they keep
    // their paper size (A4 across here: 297 mm at 96 px to the inch).
    const pageWidth = () => page.$eval('.page', (p) => p.getBoundingClientRect().width);
    await page.setViewportSize({ width: 390, height: 844 });
    await page.waitForFunction(() => document.querySelector('.page').getBoundingClientRect().width <= 390);
    await page.emulateMedia({ media: 'print' });
    assert.ok(Math.abs((await pageWidth()) - 297 / 25.4 * 96) < 2, String(await pageWidth()));
    await page.emulateMedia({ media: 'screen' });
    await page.setViewportSize({ width: 1280, height: 900 });
    const csv = await downloadsOpen(page, base);
    // The download names the day columns by day.
    assert.ok(csv.startsWith('ProjectID,Sunday,Monday,'), csv.slice(0, 80));

    // An invoice bills one client: the page asks for one and preselects the
    // approved hours.
    const client = sql('SELECT ClientID FROM EmployeeTime WHERE Approved = 1 GROUP BY ClientID ' +
                       'ORDER BY COUNT(*) DESC LIMIT 1');
    const billed = `FROM EmployeeTime ET LEFT JOIN Projects P ON P.ProjectID = ET.ProjectID ` +
      `WHERE (ET.Invoice = '' OR ET.Invoice IS NULL) AND ET.Approved = 1 AND ET.ClientID = '${client}'`;
    const amount = sql(`SELECT ET.Hours * COALESCE(P.Rate, 0) ${billed}`).split('\n')
      .reduce((sum, line) => sum + Math.round(Number(line) * 100) / 100, 0);
    const expenses = sql(`SELECT Amount FROM Expenses WHERE (Invoice = '' OR Invoice IS NULL) ` +
      `AND ClientID = '${client}' AND ExpenseDate BETWEEN '${from}' AND '${to}'`).split('\n')
      .reduce((sum, line) => sum + Math.round(Number(line) * 100) / 100, 0);
    const total = amount + expenses;
    const rows = sql(`SELECT COUNT(*) ${billed}`);
    await page.goto(base + '/HoralogWeb.exe?Page=Menu&Action=reports');
    assert.equal(await page.inputValue('#rp-status'), '', 'any status for other reports');
    await page.check('input[name="Report"][value="Invoice"]');
    assert.equal(await page.inputValue('#rp-status'), 'Approved');
    await page.fill('#rp-from', from);
    await page.fill('#rp-to', to);
    await page.click('#rp-run');
    assert.ok(await page.$('#rp-client:invalid'), 'the client is required');
    assert.ok(page.url().includes('Action=reports'), 'nothing was sent');
    if (process.env.HORALOG_SHOTS) await page.screenshot({ path: '/tmp/shot-invoice-form.png', fullPage: true });
    await page.selectOption('#rp-client', client);
    await Promise.all([page.waitForNavigation(), page.click('#rp-run')]);
    assert.ok(!(await page.content()).includes('>Back</a>'), 'no error message');
    if (process.env.HORALOG_SHOTS) await page.screenshot({ path: '/tmp/shot-invoice.png', fullPage: true });
    const number = sql("SELECT MAX(Invoice) FROM Invoices");
    const body = await page.textContent('body');
    assert.ok(body.includes(`Invoice ${number}`));
    assert.ok(body.includes(`Bill to: ${client}`));
    assert.ok(body.includes('$' + dec(total)), `total $${dec(total)}`);
    const pictures = await page.$$eval('img', (imgs) =>
      imgs.map((i) => ({ src: i.getAttribute('src'), ok: i.complete && i.naturalWidth > 0 })));
    assert.ok(pictures.length > 0, 'the invoice shows its logo');
    for (const p of pictures) assert.ok(p.ok && p.src.startsWith('/Temp/'), JSON.stringify(p));
    const invoiceCsv = await downloadsOpen(page, base);
    assert.ok(invoiceCsv.split('\r\n')[1].startsWith(number + ','), invoiceCsv.slice(0, 120));
    assert.equal(sql(`SELECT COUNT(*) FROM EmployeeTime WHERE Invoice = '${number}'`), rows);
    assert.equal(sql(`SELECT ClientID FROM Invoices WHERE Invoice = '${number}'`), client);

    // Printed again by its number: no client needed, nothing new.
    const invoices = sql('SELECT COUNT(*) FROM Invoices');
    await page.goto(base + '/HoralogWeb.exe?Page=Menu&Action=reports');
    await page.check('input[name="Report"][value="Invoice"]');
    await page.fill('#rp-invoice-number', number);
    await Promise.all([page.waitForNavigation(), page.click('#rp-run')]);
    const again = await page.textContent('body');
    assert.ok(again.includes(`Reprint of invoice ${number}`), again.slice(0, 400));
    assert.ok(again.includes('$' + dec(total)));
    assert.equal(sql('SELECT COUNT(*) FROM Invoices'), invoices);
    assert.equal(sql(`SELECT COUNT(*) FROM EmployeeTime WHERE Invoice = '${number}'`), rows);
  },

  // The estimates chart shows both series: an estimated and an actual bar
  // for every task, in two colours, with a legend naming them.
  async managerSeesEstimatesBesideActualHoursInTheChart({ page, base }) {
    await signIn(page, base, 'manager');
    const [from, to] = sql('SELECT MIN(Date), MAX(Date) FROM EmployeeTime').split('|');
    await run(page, base, 'Estimates against actual', from, to);
    const chart = await page.$eval('svg.chart', (svg) => ({
      bars: [...svg.querySelectorAll('rect')].filter((r) => r.querySelector('title'))
        .map((r) => ({ fill: r.getAttribute('fill'), title: r.querySelector('title').textContent })),
      texts: [...svg.querySelectorAll('text')].map((t) => t.textContent),
    }));
    const tasks = Number(sql('SELECT COUNT(*) FROM Estimates'));
    assert.ok(tasks > 0, 'the demo company has estimates');
    assert.equal(chart.bars.length, 2 * tasks, JSON.stringify(chart.bars));
    for (const [series, i] of [['EstHrs', 0], ['ActHrs', 1]]) {
      const own = chart.bars.filter((b, n) => n % 2 === i);
      assert.ok(own.every((b) => b.title.includes(`, ${series}: `) && b.fill === own[0].fill), series);
      assert.ok(chart.texts.includes(series), `the legend names ${series}`);
    }
    assert.notEqual(chart.bars[0].fill, chart.bars[1].fill);
    if (process.env.HORALOG_SHOTS) {
      await page.screenshot({ path: '/tmp/shot-estimates.png', fullPage: true });
      const pdf = await page.request.get(base + (await page.getAttribute('#rp-pdf', 'href')));
      fs.writeFileSync('/tmp/shot-estimates.pdf', await pdf.body());
    }
  },
};
