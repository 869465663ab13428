// Runs every *.test.js here in one browser, one fresh context per test.
// A failing test leaves a screenshot in artifacts/.
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');

async function main() {
  const base = process.env.BASE_URL;
  const artifacts = path.join(__dirname, 'artifacts');
  fs.mkdirSync(artifacts, { recursive: true });
  // BROWSER_TESTS=review,home runs only the files whose names hold one of these.
  const only = (process.env.BROWSER_TESTS || '').split(',').filter(Boolean);
  const files = fs.readdirSync(__dirname)
    .filter((f) => f.endsWith('.test.js'))
    .filter((f) => only.length === 0 || only.some((o) => f.includes(o)))
    .sort();
  let failed = 0;
  for (const file of files) {
    const tests = require(path.join(__dirname, file));
    for (const [name, fn] of Object.entries(tests)) {
      const ctx = await chromium.launchPersistentContext(fs.mkdtempSync('/tmp/pw-'), {
        executablePath: '/usr/bin/chromium',
        headless: true,
        args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync'],
      });
      const page = ctx.pages()[0] || (await ctx.newPage());
      page.setDefaultTimeout(15000);
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      const started = Date.now();
      try {
        await fn({ page, base, ctx });
        if (errors.length) throw new Error('script errors on the page: ' + errors.join('; '));
        console.log(`ok   ${file} › ${name} (${Date.now() - started} ms)`);
      } catch (e) {
        failed++;
        const shot = path.join(artifacts, `${path.basename(file, '.test.js')}-${name}.png`);
        await page.screenshot({ path: shot, fullPage: true }).catch(() => {});
        console.log(`FAIL ${file} › ${name}: ${e.stack || e}\n     screenshot: ${shot}`);
      } finally {
        await ctx.close();
      }
    }
  }
  if (failed) {
    console.log(`${failed} browser test(s) failed`);
    process.exit(1);
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
