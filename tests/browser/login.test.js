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
    assert.match(login.value, /^admin\.[0-9a-f]{32}\.[0-9]+\.[0-9a-f]{64}$/);

    await page.goto(base + '/HoralogWeb.exe?Action=logout&Page=x');
    assert.match(await page.textContent('body'), /Thank you for using Horalog\./);
    assert.ok(!(await ctx.cookies(base)).some((c) => c.name === 'LoginIDCookie'),
      'logout removes the login cookie');
  },

  // After logout, Back must not show the week again, from the cache or
  // otherwise: the page asks for a sign-in.
  async logoutThenBackDoesNotShowTheWeek({ page, base }) {
    await page.goto(base + '/HoralogWeb.exe');
    await page.fill('#LoginID', 'alice');
    await page.fill('#password', 'alice');
    await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
    await page.goto(base + '/HoralogWeb.exe?Page=Menu&Action=tsheet');
    assert.ok(await page.$('#ts-grid'), 'the week is shown while signed in');
    await Promise.all([page.waitForNavigation(), page.click('text=Log out')]);
    assert.match(await page.textContent('body'), /Logged out/);
    await page.goBack();
    await page.waitForLoadState();
    assert.strictEqual(await page.$('#ts-grid'), null, 'Back shows no week after logout');
    assert.match(await page.textContent('body'), /Please sign in\./);
    await page.screenshot({ path: require('path').join(__dirname, 'artifacts', 'after-logout-back.png') });
  },
};
