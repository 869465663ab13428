// Every page fits a phone: at 390 px nothing is wider than the screen, no
// part of it scrolls sideways inside the page either (a grid, a list), and
// the menu's links stand apart (each one's box hit by a tap on it).
const assert = require('assert');
const { signIn } = require('./support');

const pages = [
  // [who, what, query, button that posts the page's form (optional)]
  ['alice', 'home', 'Page=Menu&Action=home'],
  ['alice', 'timesheet', 'Page=Menu&Action=tsheet'],
  ['alice', 'expenses', 'Page=expenses&Action=expenses'],
  ['alice', 'my record', 'Page=dmemployees&Action=dbrefresh&EmployeeID=alice'],
  ['alice', 'reports', 'Page=Menu&Action=reports'],
  // A report runs by a post from the reports page: its pages scale to the screen.
  ['alice', 'a report', 'Page=Menu&Action=reports', '#rp-run'],
  ['manager', 'home of a manager', 'Page=Menu&Action=home'],
  ['manager', 'approvals', 'Page=Menu&Action=approvals'],
  ['admin', 'data manager', 'Page=Menu&Action=datamgr'],
  ['admin', 'a record editor', 'Page=dmclients&Action=dbrefresh'],
  ['admin', 'time rows', 'Page=dmemptime&Action=dbrefresh'],
  ['admin', 'configuration', 'Page=Menu&Action=config'],
];

module.exports = {
  async everyPageFitsAPhone({ page, base }) {
    await page.setViewportSize({ width: 390, height: 844 });
    const failures = [];
    let who = '';
    for (const [id, what, query, submit] of pages) {
      if (id !== who) await signIn(page, base, (who = id));
      await page.goto(`${base}/HoralogWeb.exe?${query}`);
      if (submit) {
        await Promise.all([page.waitForNavigation(), page.click(submit)]);
        if (!(await page.$('.page'))) failures.push(`${what}: no report page`);
      }
      const width = await page.evaluate(() => document.documentElement.scrollWidth);
      if (width > 390) {
        const culprits = await page.evaluate(() => [...document.querySelectorAll('body *')]
          .filter((e) => e.getBoundingClientRect().right > 391)
          .slice(0, 3).map((e) => e.tagName + '.' + e.className + '#' + e.id));
        failures.push(`${what}: ${width} px wide (${culprits.join(', ')})`);
      }
      const scrolling = await page.evaluate(() => [...document.querySelectorAll('main *')]
        .filter((e) => /auto|scroll/.test(getComputedStyle(e).overflowX) && e.scrollWidth > e.clientWidth + 1)
        .map((e) => `${e.tagName}.${e.className} ${e.scrollWidth} px in ${e.clientWidth} px`));
      if (scrolling.length) failures.push(`${what}: scrolls sideways inside: ${scrolling.join(', ')}`);
      // A tap in the middle of each menu link lands on that link.
      const overlaps = await page.evaluate(() => [...document.querySelectorAll('.topbar a')]
        .filter((a) => {
          const r = a.getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return !(hit && (hit === a || a.contains(hit)));
        }).map((a) => a.textContent));
      if (overlaps.length) failures.push(`${what}: menu links covered: ${overlaps.join(', ')}`);
    }
    assert.deepEqual(failures, []);
  },
};
