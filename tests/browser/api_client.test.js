// The JSON API as a real client uses it: node's fetch through lighttpd with
// a token made on the token page, reading who it is, writing a week and
// reading it back, and downloading a report as PDF.
const assert = require('assert');
const path = require('path');
const { signIn } = require('./support');

// A Monday long before the demo company's weeks.
const WEEK = '2020-01-06';

module.exports = {
  async aScriptWritesAWeekAndDownloadsAReport({ page, base }) {
    await signIn(page, base, 'alice');
    await page.goto(base + '/HoralogWeb.exe?Page=Menu&Action=apitokens');
    await page.fill('#api-name', 'fetch client');
    await Promise.all([page.waitForNavigation(), page.click('#api-create button[type=submit]')]);
    const token = await page.inputValue('#api-token-value');
    assert.match(token, /^hl_[0-9a-f]{64}$/);
    await page.screenshot({ path: path.join(__dirname, 'artifacts', 'api-token-made.png') });

    const api = base + '/HoralogWeb.exe/api/v1';
    const call = (method, route, body, headers = {}) =>
      fetch(api + route, {
        method,
        headers: { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json', ...headers },
        body: body === undefined ? undefined : JSON.stringify(body),
      });

    const me = await call('GET', '/me');
    assert.strictEqual(me.status, 200);
    assert.strictEqual(me.headers.get('content-type'), 'application/json');
    assert.deepStrictEqual(await me.json(), { id: 'alice', level: 'U', division: 'ENG' });

    // Without the token the API answers 401 with a problem, cookies or not.
    const stranger = await fetch(api + '/me');
    assert.strictEqual(stranger.status, 401);
    assert.strictEqual(stranger.headers.get('content-type'), 'application/problem+json');

    // A project she may book, with its client and a task of it (or of any).
    const lists = await (await call('GET', '/lists')).json();
    const project = lists.projects[0];
    const task = lists.tasks.find((t) => t.project === project.id || t.project === '');
    const row = { client: project.client, project: project.id, task: task ? task.id : '',
                  comments: 'from fetch', hours: [7.5, 8, 0, 0, 0, 0, 0] };
    const put = await call('PUT', `/weeks/alice/${WEEK}`, { rows: [row] });
    const written = await put.json();
    assert.strictEqual(put.status, 200, JSON.stringify(written));
    assert.strictEqual(written.total, 15.5);
    const read = await call('GET', `/weeks/alice/${WEEK}`);
    assert.strictEqual(read.headers.get('etag'), `"${written.version}"`);
    assert.deepStrictEqual((await read.json()).rows, [row]);

    // The same week's hours as a report, downloaded as PDF.
    const pdf = await call('POST', '/reports/' + encodeURIComponent('Hours by employee'),
      { from: WEEK, to: '2020-01-12' }, { Accept: 'application/pdf' });
    const bytes = Buffer.from(await pdf.arrayBuffer());
    assert.strictEqual(pdf.status, 200, bytes.toString());
    assert.strictEqual(pdf.headers.get('content-type'), 'application/pdf');
    assert.strictEqual(bytes.subarray(0, 5).toString('latin1'), '%PDF-');
    const rows = await (await call('POST', '/reports/' + encodeURIComponent('Hours by employee'),
      { from: WEEK, to: '2020-01-12' })).json();
    assert.deepStrictEqual(rows.rows.map((r) => [r.EmployeeID, r.Hours]), [['alice', 15.5]]);
  },
};
