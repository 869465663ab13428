// The record editors under a regional date format other than yyyy-MM-dd and
// a decimal comma: the date inputs show the stored dates, and saving a
// record again keeps them (a blanked date input would post nothing).
const assert = require('assert');
const { sql, signIn, withRegional } = require('./support');
const path = require('path');

async function save(page) {
  await Promise.all([page.waitForNavigation(), page.click('#dm-save')]);
  assert.equal((await page.textContent('#dm-message')).trim(), 'Saved.', await page.content());
}

async function newRecord(page, base, editor) {
  await page.goto(`${base}/HoralogWeb.exe?Page=${editor}&Action=dbinsert`);
}

module.exports = {
  async editorsKeepDatesUnderDottedDatesAndDecimalComma({ page, base }) {
    await withRegional({ ShortDateFormat: 'dd.MM.yyyy', LongTimeFormat: 'hh:nn:ss',
                         DecimalSeparator: ',', ThousandSeparator: '.', CurrencySymbol: '€' },
    async () => {
      // An employee's expense, saved, then saved again with only the text changed.
      await signIn(page, base, 'alice');
      await newRecord(page, base, 'expenses');
      await page.fill('input[name=Date]', '2031-05-03');
      await page.fill('input[name=Description]', 'Regional taxi');
      await page.fill('input[name=Amount]', '12,50');
      await save(page);
      assert.equal(await page.inputValue('input[name=Date]'), '2031-05-03');
      assert.equal(await page.inputValue('input[name=Amount]'), '12,5');
      await page.fill('input[name=Description]', 'Regional taxi, return');
      await save(page);
      assert.equal(sql("SELECT date(ExpenseDate)||' '||Amount FROM Expenses WHERE Description='Regional taxi, return'"),
                   '2031-05-03 12.5');

      // Her approved time row: shown, read-only, with the reason.
      const approved = sql("SELECT MIN(ID) FROM EmployeeTime WHERE EmployeeID='alice' AND Approved=1");
      await page.goto(`${base}/HoralogWeb.exe?Page=dmemptime&Action=dbrefresh&ID=${approved}`);
      assert.match(await page.textContent('#dm-locked'), /This time row is approved/);
      assert.ok(await page.isDisabled('#dm-save'));
      assert.ok(await page.isDisabled('input[name=Hours]'));
      assert.match(await page.inputValue('input[name=Date]'), /^\d{4}-\d\d-\d\d$/);
      await page.screenshot({ path: path.join(__dirname, 'artifacts', 'locked-time-row.png') });

      // The administrator's time row, estimate and holiday.
      await page.goto(base + '/HoralogWeb.exe?Page=Menu&Action=logout');
      await signIn(page, base, 'admin');
      await newRecord(page, base, 'dmemptime');
      await page.selectOption('select[name=EmployeeID]', 'alice');
      await page.fill('input[name=Date]', '2031-05-04');
      await page.fill('input[name=Hours]', '7,5');
      await page.fill('input[name=Comments]', 'regional row');
      await save(page);
      assert.equal(await page.inputValue('input[name=Date]'), '2031-05-04');
      await page.fill('input[name=Comments]', 'regional row again');
      await save(page);
      await page.screenshot({ path: path.join(__dirname, 'artifacts', 'regional-time-row.png'), fullPage: true });
      assert.equal(sql("SELECT date(Date)||' '||Hours FROM EmployeeTime WHERE Comments='regional row again'"),
                   '2031-05-04 7.5');

      await newRecord(page, base, 'dmestimates');
      await page.fill('input[name=Description]', 'Regional estimate');
      await page.fill('input[name=EstimatedHours]', '10,25');
      const dates = { EstimatedStartDate: '2031-06-01', EstimatedEndDate: '2031-06-30',
                      ActualStartDate: '2031-06-02', ActualEndDate: '2031-07-01' };
      for (const [name, value] of Object.entries(dates)) await page.fill(`input[name=${name}]`, value);
      await save(page);
      for (const [name, value] of Object.entries(dates))
        assert.equal(await page.inputValue(`input[name=${name}]`), value, name);
      await page.fill('input[name=Description]', 'Regional estimate again');
      await save(page);
      assert.equal(sql("SELECT date(EstStart)||' '||date(EstFinish)||' '||" +
                       "date(ActStart)||' '||date(ActFinish)||' '||EstHrs " +
                       "FROM Estimates WHERE Description='Regional estimate again'"),
                   '2031-06-01 2031-06-30 2031-06-02 2031-07-01 10.25');

      await newRecord(page, base, 'dmholidays');
      await page.fill('input[name=HolidayDate]', '2031-12-24');
      await page.fill('input[name=Holiday]', 'Regional eve');
      await save(page);
      assert.equal(await page.inputValue('input[name=HolidayDate]'), '2031-12-24');
      await page.fill('input[name=Holiday]', 'Regional eve, renamed');
      await save(page);
      assert.equal(sql("SELECT date(HolidayDate)||' '||Holiday FROM Holidays WHERE Holiday LIKE 'Regional eve%'"),
                   '2031-12-24 Regional eve, renamed');
    });
  },
};
