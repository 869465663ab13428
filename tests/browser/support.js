// What several browser tests share: the installation's SQLite database and
// signing in through the login page (the demo passwords equal the ids).
const path = require('path');
const { execFileSync } = require('child_process');

function sql(query) {
  const db = path.join(process.env.SITE_DIR, 'TSData', 'horalog.db');
  return execFileSync('sqlite3', [db, query], { encoding: 'utf8' }).trim();
}

async function signIn(page, base, id) {
  await page.goto(base + '/HoralogWeb.exe');
  await page.fill('#LoginID', id);
  await page.fill('#password', id);
  await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
}

module.exports = { sql, signIn };
