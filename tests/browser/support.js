// What several browser tests share: the installation's SQLite database and
// signing in through the login page (the demo passwords equal the ids).
const fs = require('fs');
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

// Runs `work` with the [Regional] section of the settings replaced.
async function withRegional(settings, work) {
  const ini = path.join(process.env.SITE_DIR, 'TSData', 'QXHoralog.ini');
  const original = fs.readFileSync(ini, 'utf8');
  const regional = Object.entries(settings).map(([k, v]) => `${k}=${v}`).join('\n');
  fs.writeFileSync(ini, original.replace(/\[Regional\][^[]*/, `[Regional]\n${regional}\n\n`));
  try {
    await work();
  } finally {
    fs.writeFileSync(ini, original);
  }
}

module.exports = { sql, signIn, withRegional };
