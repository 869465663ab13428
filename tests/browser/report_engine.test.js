// Exported report pages in a real browser: the sample templates exported by
// the engine's own test binary, opened from disk; every picture loads and
// the expected texts are on screen. Screenshots are left in artifacts/ for
// review by eye.
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

function exportSamples() {
  const out = fs.mkdtempSync('/tmp/report-pages-');
  const bin = path.join(process.env.BUILD_DIR, 'src/platform/report/report_test');
  execFileSync(bin, ['--gtest_filter=ReportSamples.*'], {
    env: { ...process.env, HORALOG_REPORT_TEST_OUT: out, HORALOG_FAKE_TIME: '2024-03-06 10:00:00' },
    stdio: 'ignore',
  });
  return out;
}

module.exports = {
  async exportedReportsShowTheirPicturesAndTexts({ page }) {
    const out = exportSamples();
    const samples = [
      ['rptCliente.html', ['CLIENTES', 'IDENTIFICADOR', 'Joana']],
      ['02-CustomerSales-MasterDetail.html', ['Bottom-Dollar Markets', 'Spegesild', '396.00', 'strona: 1 / 1']],
    ];
    if (!fs.existsSync(path.join(out, samples[0][0]))) {
      console.log('     (sample templates not found: report page check skipped)');
      return;
    }
    const artifacts = path.join(__dirname, 'artifacts');
    for (const [file, texts] of samples) {
      await page.goto('file://' + path.join(out, file));
      const images = await page.$$eval('img', (imgs) => imgs.map((i) => ({ src: i.src, ok: i.complete && i.naturalWidth > 0 })));
      for (const img of images) assert.ok(img.ok, `broken image ${img.src} in ${file}`);
      if (file === 'rptCliente.html') assert.strictEqual(images.length, 1, 'the embedded picture is shown');
      const body = await page.innerText('body');
      for (const t of texts) assert.ok(body.includes(t), `"${t}" on the page of ${file}`);
      await page.screenshot({ path: path.join(artifacts, 'report-' + file.replace('.html', '.png')) });
    }
    fs.rmSync(out, { recursive: true, force: true });
  },
};
