// The week page's selection lists come in a response of their own, which
// the browser keeps: a second load only asks whether they changed (304) and
// the grid still fills from them; a change of the lists brings new ones.
const assert = require('assert');
const { sql, signIn } = require('./support');

const WEEK = '2027-05-05';

async function loadWeek(page, base) {
  const answers = [];
  const listen = (response) => {
    if (response.url().includes('Action=tslists')) answers.push(response);
  };
  page.on('response', listen);
  await page.goto(`${base}/HoralogWeb.exe?Page=TSheet&Submit=load&TSDate=${WEEK}`);
  page.off('response', listen);
  assert.equal(answers.length, 1, 'the page asks for its lists once');
  const clients = await page.$$eval('select[name="Client-0"] option', (os) =>
    os.map((o) => o.textContent));
  return { status: answers[0].status(), request: answers[0].request(), clients };
}

module.exports = {
  async secondLoadRevalidatesAndTheGridStillFills({ page, base }) {
    await signIn(page, base, 'alice');
    // Signing in lands on this week's page, which fetched the lists already.
    const first = await loadWeek(page, base);
    assert.ok([200, 304].includes(first.status), `first answer ${first.status}`);
    assert.ok(first.clients.includes('ACME'), `clients offered: ${first.clients}`);
    assert.ok(!(await page.content()).includes('"ACME"'), 'the lists are not in the page');

    const second = await loadWeek(page, base);
    assert.equal(second.status, 304, 'the kept lists are revalidated');
    assert.ok(await page.isVisible('#ts-grid'));
    assert.ok((await second.request.allHeaders())['if-none-match'], 'the browser sent its tag');
    assert.deepEqual(second.clients, first.clients);

    sql("INSERT INTO Clients (ClientID,Name,Active,AllowOvertime) VALUES ('ZNEW','New',1,1)");
    const third = await loadWeek(page, base);
    assert.equal(third.status, 200, 'a changed list is sent again');
    assert.ok(third.clients.includes('ZNEW'), `clients offered: ${third.clients}`);
    sql("DELETE FROM Clients WHERE ClientID='ZNEW'");
  },
};
