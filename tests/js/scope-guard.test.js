"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { FakeStorage, PANEL_URL, fakeWindow, partText } = require("./support/page.js");

const SCRIPT = partText("scope-guard.js");
const ORIGIN = "https://console.morva.io";
const KEY = "morva.scope.bounce";
const RECORD = /^\{"n":(-?\d+),"t":(\d+)\}$/;

// Runs the guard in a fake top window landing on `href` (a path is taken on
// the platform origin).
function land(href, options = {}) {
  const page = fakeWindow({
    panelUrl: PANEL_URL,
    ...options,
    href: href.startsWith("/") ? ORIGIN + href : href,
  });
  page.run(SCRIPT, "scope-guard.js");
  return page;
}

function record(storage) {
  const text = storage.items.get(KEY);
  const match = RECORD.exec(text);
  assert.ok(match, `record ${text}`);
  return { n: Number(match[1]), t: Number(match[2]) };
}

test("the target computation", async (t) => {
  const scopeTarget = land("/app/market").win.__mvScopeTarget;
  assert.equal(typeof scopeTarget, "function");
  const keep = ["auth", "next", "redirect", "share", "morva_sso", "signin", "login", "ticket"];
  const cases = [
    // [start, current, referrer, target]
    [PANEL_URL, "/", "", PANEL_URL],
    [PANEL_URL, "", "", PANEL_URL],                                   // the bare origin: path "/"
    [PANEL_URL, "/index.html", "", PANEL_URL],
    [PANEL_URL, "/index.htm", "", PANEL_URL],
    [PANEL_URL, "/home", "", PANEL_URL],
    [PANEL_URL, "/?foo=1#auth", "", PANEL_URL],                       // the fragment is not looked at
    [PANEL_URL, "/home/", "", ""],
    [PANEL_URL, "/Home", "", ""],
    [PANEL_URL, "/index.php", "", ""],
    ...keep.map((k) => [PANEL_URL, `/?${k}=`, "", ""]),
    [PANEL_URL, "/?x=1&ticket", "", ""],
    [PANEL_URL, "/home?next=%2Fapp%2Fother", "", ""],
    [PANEL_URL, "/app/market", "", ""],
    [PANEL_URL, "/app/market/", "", ""],
    [PANEL_URL, "/app/market/orders/7", ORIGIN + "/", ""],
    [PANEL_URL, "/app/marketplace", ORIGIN + "/index.htm", PANEL_URL],
    [PANEL_URL, "/app/marketplace", ORIGIN + "/app/market/x", ""],
    [PANEL_URL, "/app/marketplace", "", ""],
    [PANEL_URL, "/api/v1/items", "", ""],
    [PANEL_URL, "/api/v1/items", ORIGIN + "/", PANEL_URL],
    [PANEL_URL, "/app/other", ORIGIN + "/home?tab=2", PANEL_URL],
    [PANEL_URL, "/app/other?next=1", ORIGIN + "/", ""],
    [PANEL_URL, "/app/other", ORIGIN + "/home/", ""],
    [PANEL_URL, "/app/other", "https://a.morva.io/", ""],
    [PANEL_URL, "/app/other", "http://console.morva.io/", ""],
    [PANEL_URL, "/app/other", "not an address", ""],
    [PANEL_URL, "https://a.morva.io/", "", ""],
    [PANEL_URL, "https://console.morva.io:8443/", "", ""],
    [PANEL_URL, "http://console.morva.io/", "", ""],
    [PANEL_URL, "https://morva.io/", "", ""],
    [ORIGIN + "/e2e/start", "/", "", ""],
    [ORIGIN + "/app/", "/", "", ""],
    [ORIGIN + "/app", "/", "", ""],
    [ORIGIN + "/app//market", "/", "", ""],
    [ORIGIN + "/apps/market", "/", "", ""],
    [ORIGIN + "/app/browser", "/", "", ""],
    [ORIGIN + "/app/browser/tab?x=1", "/", "", ""],
    [ORIGIN + "/app/browserx", "/", "", ORIGIN + "/app/browserx"],
    [ORIGIN + "/app/market/deep/page", "/app/market/x", "", ""],
    [ORIGIN + "/app/market/deep/page", "/", "", ORIGIN + "/app/market/deep/page"],
    ["HTTPS://Console.Morva.IO:443/app/market?a=b c", "/", "", ORIGIN + "/app/market?a=b%20c"],
    ["https://console.morva.io:8443/app/market", "https://console.morva.io:8443/", "",
     "https://console.morva.io:8443/app/market"],
    ["market", "/", "", ""],
    [PANEL_URL, "not an address", "", ""],
    ["about:blank", "about:blank", "", ""],
  ];
  for (const [start, current, referrer, target] of cases) {
    const here = current.startsWith("/") || current === "" ? ORIGIN + current : current;
    await t.test(`${start} | ${here} | ${referrer}`, () => {
      assert.equal(scopeTarget(start, here, referrer), target);
    });
  }
});

test("a launcher landing goes back to the start address and is recorded", () => {
  const storage = new FakeStorage();
  const before = Date.now();
  const page = land("/", { storage });
  assert.deepEqual(page.replaced, [PANEL_URL]);
  const { n, t } = record(storage);
  assert.equal(n, 1);
  assert.ok(t >= before && t <= Date.now());
  assert.equal(page.win.__MV_SCOPE_GUARD__, true);
});

test("three bounces in a run, then the window stays", () => {
  const storage = new FakeStorage();
  const bounces = [];
  for (let i = 0; i < 4; i++) bounces.push(land("/", { storage }).replaced.length);
  assert.deepEqual(bounces, [1, 1, 1, 0]);
  const stayed = storage.items.get(KEY);
  assert.equal(record(storage).n, 3);
  land("/home", { storage });
  assert.equal(storage.items.get(KEY), stayed, "a refused bounce does not rewrite the record");
});

test("stored records", async (t) => {
  const now = Date.now();
  const rec = (n, age) => JSON.stringify({ n, t: now - age });
  const cases = [
    // [stored text, bounces, n written]
    [rec(3, 20000), true, 1],
    [rec(3, 15000), true, 1],
    [rec(3, 14000), false, null],
    [rec(2, 1000), true, 3],
    [rec(2.9, 1000), true, 3],
    [rec(4294967298, 1000), true, 3],   // 32-bit conversion: 2
    [rec(-1, 1000), true, 0],
    [JSON.stringify({ n: "2", t: now }), true, 1],
    [JSON.stringify({ n: 2, t: String(now) }), true, 1],
    [JSON.stringify({ n: 2 }), true, 1],
    ["null", true, 1],
    ["[]", true, 1],
    ["7", true, 1],
    ['"text"', true, 1],
    ["", true, 1],
  ];
  for (const [stored, bounces, written] of cases) {
    await t.test(stored || "(empty)", () => {
      const storage = new FakeStorage({ [KEY]: stored });
      const page = land("/", { storage });
      assert.deepEqual(page.replaced, bounces ? [PANEL_URL] : []);
      if (written === null) assert.equal(storage.items.get(KEY), stored);
      else assert.equal(record(storage).n, written);
    });
  }
});

test("without usable session storage the count travels in the mvb query key", async (t) => {
  const withMvb = (n) => PANEL_URL + "&mvb=" + n;
  const refusing = (what) => () => {
    const storage = new FakeStorage();
    storage.refuse[what] = true;
    return storage;
  };
  const storages = [
    ["getter throws", () => "throws"],
    ["no storage", () => null],
    ["read refused", refusing("get")],
    ["write refused", refusing("set")],
    ["record not JSON", () => new FakeStorage({ [KEY]: "{oops" })],
  ];
  const landings = [
    // [current, target or null]
    ["/", withMvb(1)],
    ["/?mvb=1", withMvb(2)],
    ["/?mvb=2", null],
    ["/?x=1&mvb=7", null],
    ["/?mvb=", withMvb(1)],
    ["/?amvb=5", withMvb(1)],
    ["/?mvb=01", withMvb(2)],
    ["/?mvb=4294967297", withMvb(2)],   // 32-bit conversion: 1
    ["/home#x?mvb=3", null],
  ];
  for (const [name, storage] of storages) {
    for (const [current, target] of landings) {
      await t.test(`${name}: ${current}`, () => {
        const store = storage();
        const stored = store && store.items ? new Map(store.items) : null;
        const page = land(current, { storage: store });
        assert.deepEqual(page.replaced, target ? [target] : []);
        if (stored) assert.deepEqual(store.items, stored, "the record is left as it was");
      });
    }
  }
  await t.test("an mvb of the start address is replaced", () => {
    const start = ORIGIN + "/app/market?mvb=5&a=1&mvb=6";
    const page = land("/", { storage: "throws", panelUrl: start });
    assert.deepEqual(page.replaced, [ORIGIN + "/app/market?mvb=1&a=1"]);
  });
});

test("pages the guard leaves alone", async (t) => {
  const child = fakeWindow();
  const cases = [
    ["a child frame", "/", { top: child.win }],
    ["no start address", "/", { panelUrl: undefined }],
    ["an empty start address", "/", { panelUrl: "" }],
    ["a start address that is no text", "/", { panelUrl: { toString: () => PANEL_URL } }],
    ["a subdomain", "https://a.morva.io/", {}],
    ["the own panel", "/app/market/cart", {}],
    ["a sign-in address", "/?auth=1", {}],
  ];
  for (const [name, href, options] of cases) {
    await t.test(name, () => {
      const storage = new FakeStorage();
      const page = land(href, { storage, ...options });
      assert.deepEqual(page.replaced, []);
      assert.equal(storage.items.size, 0);
      assert.equal(page.win.__MV_SCOPE_GUARD__, true);
      assert.equal(typeof page.win.__mvScopeTarget, "function");
    });
  }
});

test("the referrer counts", () => {
  assert.deepEqual(land("/app/other", { referrer: ORIGIN + "/" }).replaced, [PANEL_URL]);
  assert.deepEqual(land("/app/other", { referrer: ORIGIN + "/app/market" }).replaced, []);
  const unreadable = fakeWindow({ href: ORIGIN + "/", panelUrl: PANEL_URL });
  Object.defineProperty(unreadable.win.document, "referrer", { get() { throw new Error("no"); } });
  unreadable.run(SCRIPT);
  assert.deepEqual(unreadable.replaced, [PANEL_URL]);
});

test("runs once per document", () => {
  const storage = new FakeStorage();
  const page = land("/", { storage });
  page.run(SCRIPT);
  assert.deepEqual(page.replaced, [PANEL_URL]);
  assert.equal(record(storage).n, 1);

  const marked = land("/", { storage, extra: { __MV_SCOPE_GUARD__: "yes" } });
  assert.deepEqual(marked.replaced, []);
  assert.equal(marked.win.__mvScopeTarget, undefined);
});

test("nothing is thrown into the page", () => {
  const page = fakeWindow({ href: ORIGIN + "/", panelUrl: PANEL_URL });
  page.win.location.replace = () => { throw new Error("navigation refused"); };
  assert.doesNotThrow(() => page.run(SCRIPT));

  const fallback = fakeWindow({ href: ORIGIN + "/", panelUrl: PANEL_URL, storage: "throws" });
  fallback.win.location.replace = () => { throw new Error("navigation refused"); };
  assert.doesNotThrow(() => fallback.run(SCRIPT));

  const noLocation = fakeWindow({ panelUrl: PANEL_URL, extra: { location: undefined } });
  assert.doesNotThrow(() => noLocation.run(SCRIPT));
});
