// The page in the real window: loading, the bridge and its refusals, the page's security headers and policy,
// navigation, the context menu and the find keys. One program launch serves every test of this file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { Key } from 'selenium-webdriver';
import { Launch, Profile, PAGE_ORIGIN, call, run, waitFor, visibleWindows, menuWindows } from './lib/harness.js';

const PERMISSIONS_POLICY =
  'camera=(), microphone=(), geolocation=(), display-capture=(), usb=(), serial=(), hid=(), payment=()';
// Long enough for a refused navigation, a stray window or a menu to show up if it were going to.
const SETTLE_MS = 1500;

let profile;
let app;
let driver;

before(async () => {
  profile = new Profile('page');
  app = await Launch.start(profile);
  driver = app.driver;
});

after(async () => {
  await app?.stop();
  profile?.remove();
});

test('the page loads from its own origin and renders', { timeout: 30000 }, async () => {
  const url = await driver.getCurrentUrl();
  assert.match(url, /^tarnwick:\/\/localhost\//, 'the window shows the embedded page');
  assert.equal(await driver.getTitle(), 'Tarnwick');
  // <main> only exists once the page's start script ran and the app mounted.
  await waitFor('the app to mount <main>', () => driver.executeScript('return !!document.querySelector("main")'));
  const injected = await driver.executeScript('return window.__TARNWICK__');
  assert.equal(injected.osType, 'linux');
  assert.equal(injected.windowLabel, 'main');
  assert.match(injected.invokeKey, /^[0-9a-zA-Z.\-:+=^!/*?&<>()[\]{}@%$#]{20}$/, 'a 20-character Z85 invoke key');
  assert.equal((await visibleWindows()).length, 1, 'one visible Tarnwick window');
});

test('get_app_info answers through the bridge', { timeout: 30000 }, async () => {
  const answer = await call(driver, 'get_app_info', {}, { raw: true });
  assert.equal(answer.status, 200);
  const body = JSON.parse(answer.body);
  assert.deepEqual(body, { appName: 'Tarnwick', appVersion: '0.4.0', updatePolicy: 'self-update' });
  assert.deepEqual(Object.keys(body), ['appName', 'appVersion', 'updatePolicy'], 'fields in this order');
});

test('framework commands of the permission set answer under their protocol names', { timeout: 30000 }, async (t) => {
  for (const [command, body] of [['plugin:os|type', 'linux'], ['plugin:window|is_maximized', false]]) {
    await t.test(command, async () => {
      assert.deepEqual(await call(driver, command), { status: 200, body });
    });
  }
  await t.test('plugin:window|drag_toggle_maximize (the drag area\'s double click)', async () => {
    for (const state of [true, false]) {
      assert.deepEqual(await call(driver, 'plugin:window|drag_toggle_maximize'), { status: 200, body: null });
      await waitFor(`is_maximized to answer ${state}`,
        async () => (await call(driver, 'plugin:window|is_maximized')).body === state, { timeout: 5000 });
    }
  });
});

test('refused calls run no handler', { timeout: 30000 }, async (t) => {
  // A handler that runs with its argument missing answers 400; a refusal answers 403 before any handler.
  assert.deepEqual(await call(driver, 'set_menu_word_wrap', { checked: false }), { status: 200, body: null });
  const ran = await call(driver, 'set_menu_word_wrap', {});
  assert.equal(ran.status, 400, `a handler run with a missing argument answers 400: ${JSON.stringify(ran)}`);

  const refusals = [
    ['outside the permission set: window hide', 'plugin:window|hide', {}],
    ['outside the permission set: emit to one target', 'plugin:event|emit_to', { target: 'main', event: 'x' }],
    ['outside the permission set: clipboard read', 'plugin:clipboard|read_text', {}],
    ['outside the permission set: unknown command', 'no_such_command', {}],
    ['without the invoke key', 'set_menu_word_wrap', {}, { key: 'none' }],
    ['with a wrong invoke key', 'set_menu_word_wrap', {}, { key: 'wrong' }],
  ];
  for (const [name, command, args, opts] of refusals) {
    await t.test(name, async () => {
      assert.deepEqual(await call(driver, command, args, opts), {
        status: 403,
        body: `Command ${command} not allowed by ACL`,
      });
    });
  }

  await t.test('a no-cors call arrives without Origin and is refused', async () => {
    // The page cannot read a no-cors answer, so the handler's effect is the witness: had toggle_maximize run,
    // the window manager would maximise the window.
    assert.deepEqual(await call(driver, 'plugin:window|is_maximized'), { status: 200, body: false });
    assert.deepEqual(await call(driver, 'plugin:window|toggle_maximize', {}, { mode: 'no-cors' }), { opaque: true });
    await sleep(SETTLE_MS);
    assert.deepEqual(await call(driver, 'plugin:window|is_maximized'), { status: 200, body: false },
      'the no-cors toggle_maximize ran its handler');
  });

  assert.equal((await visibleWindows()).length, 1, 'the refused hide left the window visible');
});

test('an error answer keeps its message as the body and names its kind in a header the page can read', { timeout: 30000 }, async () => {
  const find = { text: 'abc', search: '(', caseSensitive: false, wholeWord: false, useRegex: true, selectionFrom: 0, selectionTo: 0, requestId: 1 };
  const invalid = await call(driver, 'editor_find_scan', find);
  assert.equal(invalid.status, 400);
  assert.match(invalid.body, /^Invalid regex: /);
  assert.equal(invalid.errorKind, 'invalid-pattern');
  assert.deepEqual(await call(driver, 'editor_find_scan', { ...find, search: '' }),
    { status: 400, body: 'Empty search string', errorKind: 'general' });
});

test('the document carries the security policy and every response the security headers', { timeout: 30000 }, async (t) => {
  const pages = await driver.executeAsyncScript(function (done) {
    // Custom-scheme loads leave no resource timing entries: the document's own references list the files.
    const own = [...document.querySelectorAll('link[href], script[src], img[src]')]
      .map((e) => e.href || e.src).filter((u) => u.startsWith('tarnwick://localhost/'));
    const urls = ['tarnwick://localhost/', 'tarnwick://localhost/index.html', ...new Set(own), 'tarnwick://localhost/no-such-file.js'];
    Promise.all(urls.map((u) => fetch(u).then(
      (r) => ({ url: u, status: r.status, headers: Object.fromEntries(r.headers.entries()) }),
      (e) => ({ url: u, error: String(e) }))))
      .then(done);
  });
  assert.ok(pages.length > 4, `the page loaded files of its own: ${pages.map((p) => p.url)}`);

  for (const page of pages) {
    await t.test(`headers of ${page.url.replace(PAGE_ORIGIN, '')}`, () => {
      assert.equal(page.error, undefined, `fetch failed: ${page.error}`);
      assert.equal(page.headers['x-content-type-options'], 'nosniff');
      assert.equal(page.headers['permissions-policy'], PERMISSIONS_POLICY);
      if (!page.url.endsWith('no-such-file.js')) {
        assert.equal(page.status, 200);
        assert.ok(page.headers['content-type'], 'a Content-Type header');
      } else {
        assert.equal(page.status, 404);
      }
    });
  }

  await t.test('the HTML document policy lists both inline scripts by hash and the bridge', async () => {
    for (const page of pages.slice(0, 2)) {
      assert.match(page.headers['content-type'], /^text\/html/);
      const csp = page.headers['content-security-policy'];
      assert.ok(csp, `${page.url} has a Content-Security-Policy`);
      const directives = Object.fromEntries(csp.split(/;\s*/).map((d) => {
        const [name, ...sources] = d.trim().split(/\s+/);
        return [name, sources];
      }));
      assert.deepEqual(directives['default-src'], ["'self'"]);
      assert.deepEqual(directives['style-src'], ["'self'", "'unsafe-inline'"]);
      assert.deepEqual(directives['object-src'], ["'none'"]);
      assert.deepEqual(directives['frame-src'], ["'none'"]);
      assert.deepEqual(directives['connect-src'].slice(0, 2), ["'self'", 'ipc:']);
      assert.equal(directives['script-src'][0], "'self'");
      // The inline scripts of the served document, hashed here, must be exactly the ones the policy admits.
      const inline = await driver.executeAsyncScript(function (done) {
        const texts = [...document.querySelectorAll('script:not([src])')].map((s) => s.textContent);
        Promise.all(texts.map(async (text) => {
          const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
          return "'sha256-" + btoa(String.fromCharCode(...new Uint8Array(digest))) + "'";
        })).then(done);
      });
      assert.equal(inline.length, 2, 'index.html has two inline scripts');
      for (const hash of inline) assert.ok(directives['script-src'].includes(hash), `script-src admits ${hash}`);
    }
  });
});

test('an inline script that is not one of the two is blocked', { timeout: 30000 }, async () => {
  const outcome = await driver.executeAsyncScript(function (done) {
    let violation = null;
    document.addEventListener('securitypolicyviolation', (e) => {
      violation = { directive: e.effectiveDirective || e.violatedDirective, blocked: e.blockedURI };
    });
    const s = document.createElement('script');
    s.textContent = 'window.__e2eInlineRan = true;';
    document.head.appendChild(s);
    const start = Date.now();
    (function check() {
      if (violation || Date.now() - start > 3000) done({ ran: window.__e2eInlineRan === true, violation });
      else setTimeout(check, 20);
    })();
  });
  assert.equal(outcome.ran, false, 'the injected inline script ran');
  assert.ok(outcome.violation, 'a securitypolicyviolation was reported');
  assert.match(outcome.violation.directive, /^script-src/);
});

test('navigation elsewhere and new windows leave the page where it is', { timeout: 60000 }, async (t) => {
  const start = await driver.getCurrentUrl();
  const handles = await driver.getAllWindowHandles();
  const stays = async (what) => {
    await sleep(SETTLE_MS);
    assert.equal(await driver.executeScript('return window.__e2eMarker'), what, `the document was replaced after ${what}`);
    assert.equal(await driver.getCurrentUrl(), start);
    assert.deepEqual(await driver.getAllWindowHandles(), handles, `a window appeared after ${what}`);
    assert.equal((await visibleWindows()).length, 1, `a second Tarnwick window is visible after ${what}`);
  };
  const attempts = [
    ['location to https', 'location.href = "https://example.org/";'],
    ['link to https', 'const a = document.createElement("a"); a.href = "https://example.org/x"; document.body.append(a); a.click();'],
    ['link with target _blank', 'const a = document.createElement("a"); a.href = "https://example.org/y"; a.target = "_blank"; document.body.append(a); a.click();'],
    ['window.open of an https address', 'window.__e2eOpened = window.open("https://example.org/z");'],
    ['window.open of the page itself', 'window.__e2eOpened = window.open("tarnwick://localhost/");'],
  ];
  for (const [what, script] of attempts) {
    await t.test(what, async () => {
      await driver.executeScript(`window.__e2eMarker = arguments[0]; window.__e2eOpened = undefined; ${script}`, what);
      await stays(what);
      if (what.startsWith('window.open')) {
        assert.equal(await driver.executeScript('return window.__e2eOpened'), null, 'window.open returns null');
      }
    });
  }
});

test('a right click shows no context menu', { timeout: 60000 }, async () => {
  const [xid] = await visibleWindows();
  const earlier = await menuWindows();
  await driver.executeScript('window.__e2eContext = 0; addEventListener("contextmenu", () => window.__e2eContext++, { once: true });');
  // A real pointer event: a context click synthesised by WebDriver never opens the native menu, blocked or not.
  await run('xdotool', ['mousemove', '--window', xid, '200', '200', 'click', '3']);
  // The click must reach the page, or seeing no menu proves nothing.
  await waitFor('the page to see the contextmenu event', () => driver.executeScript('return window.__e2eContext > 0'), { timeout: 5000 });
  await sleep(SETTLE_MS);
  const appeared = (await menuWindows()).filter((w) => !earlier.includes(w));
  await run('xdotool', ['key', 'Escape']);
  assert.deepEqual(appeared, [], 'a context menu appeared');
});

test('the find keys reach the page', { timeout: 60000 }, async (t) => {
  const [xid] = await visibleWindows();
  await driver.findElement({ css: 'body' }).click();
  // Keys synthesised by WebDriver go straight to the view and pass any GTK accelerator by; keys from the X
  // keyboard take the road a user's keys take, where an accelerator on the window would swallow them.
  const xKey = (keys) => async () => {
    await run('xdotool', ['windowactivate', '--sync', xid]);
    await run('xdotool', ['key', keys]);
  };
  const keys = [
    ['Ctrl+F through WebDriver', (d) => d.actions().keyDown(Key.CONTROL).sendKeys('f').keyUp(Key.CONTROL).perform(), { key: 'f', ctrl: true }],
    ['Ctrl+F from the X keyboard', xKey('ctrl+f'), { key: 'f', ctrl: true }],
    ['Ctrl+G from the X keyboard', xKey('ctrl+g'), { key: 'g', ctrl: true }],
    ['F3 from the X keyboard', xKey('F3'), { key: 'F3', ctrl: false }],
  ];
  await driver.executeScript(`window.__e2eKeys = [];
    addEventListener('keydown', (e) => {
    if (e.key !== 'Control') window.__e2eKeys.push({ key: e.key, ctrl: e.ctrlKey });
  }, true);`);
  for (const [what, send, expected] of keys) {
    await t.test(what, async () => {
      await driver.executeScript('window.__e2eKeys = [];');
      await send(driver);
      const seen = await waitFor(`the page to see ${what}`,
        () => driver.executeScript('return window.__e2eKeys.length ? window.__e2eKeys : null'), { timeout: 5000 });
      assert.deepEqual(seen[0], expected);
    });
  }
});
