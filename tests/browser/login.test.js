// The login page in a real browser: sign in, the signed cookie, sign out.
const assert = require('assert');

module.exports = {
  async adminSignsInAndOut({ page, base, ctx }) {
    await page.goto(base + '/HoralogWeb.exe');
    assert.match(await page.title(), /Horalog/);
    await page.fill('#LoginID', 'admin');
    await page.fill('#password', 'wrong');
    await page.click('button[type=submit]');
    assert.match(await page.content(), /Password incorrect\./);

    await page.goto(base + '/HoralogWeb.exe');
    await page.fill('#LoginID', 'admin');
    await page.fill('#password', 'admin');
    await page.click('button[type=submit]');
    const cookies = await ctx.cookies(base);
    const login = cookies.find((c) => c.name === 'LoginIDCookie');
    assert.ok(login, 'login cookie set');
    assert.ok(login.httpOnly, 'login cookie is HttpOnly');
    assert.match(login.value, /^admin\.[0-9a-f]{64}$/);

    await page.goto(base + '/HoralogWeb.exe?Action=logout&Page=x');
    assert.match(await page.textContent('body'), /Thank you for using Horalog\./);
  },
};
