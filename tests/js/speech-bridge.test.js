"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { fakeNative, fakeWindow, partText, settle } = require("./support/page.js");

const SCRIPT = partText("speech-bridge.js");
const PAGE = "https://console.morva.io/app/market";

function withTts(available) {
  return fakeNative({
    tts_available: () => Promise.resolve(available),
    tts_speak: () => Promise.resolve(null),
    tts_stop: () => Promise.resolve(null),
  });
}

function bridge(options = {}) {
  const page = fakeWindow({ href: PAGE, native: withTts(true), ...options });
  page.run(SCRIPT, "speech-bridge.js");
  return page;
}

function source() {
  const posted = [];
  return { posted, postMessage: (data, target) => posted.push({ data: { ...data }, target }) };
}

// Collects the unhandled rejections that happen while `body` runs and settles.
async function unhandledDuring(body) {
  const seen = [];
  const onRejection = (reason) => seen.push(reason);
  process.on("unhandledRejection", onRejection);
  try {
    await body();
    await settle();
  } finally {
    process.off("unhandledRejection", onRejection);
  }
  return seen;
}

test("installs once per document and marks the page as the desktop shell", () => {
  const page = bridge();
  assert.equal(page.win.__MORVA_DESKTOP__, true);
  assert.equal(page.win.__MORVA_DESKTOP_BRIDGE_INSTALLED__, true);
  page.run(SCRIPT);
  assert.equal(page.listeners.length, 1);
  assert.equal(page.listeners[0].type, "message");
  assert.deepEqual(page.native.calls, [], "nothing is called before a message arrives");

  const marked = fakeWindow({ extra: { __MORVA_DESKTOP_BRIDGE_INSTALLED__: 1 } });
  marked.run(SCRIPT);
  assert.equal(marked.listeners.length, 0);
  assert.equal(marked.win.__MORVA_DESKTOP__, undefined);
});

test("trusted origins", async (t) => {
  const cases = [
    // [page origin, message origin, trusted]
    [PAGE, "https://console.morva.io", true],
    [PAGE, "https://morva.io", true],
    [PAGE, "https://a.morva.io", true],
    [PAGE, "http://x.y.morva.io:8080", true],
    [PAGE, "wss://deep.er.x.y.morva.io", true],
    [PAGE, "http://localhost:3000", true],
    [PAGE, "https://127.0.0.1:8443", true],
    [PAGE, "https://evilmorva.io", false],
    [PAGE, "https://morva.io.evil.example", false],
    [PAGE, "https://morva.iox", false],
    [PAGE, "https://127.0.0.2", false],
    [PAGE, "https://localhost.evil.example", false],
    [PAGE, "https://evil.example", false],
    [PAGE, "null", false],
    [PAGE, "", false],
    [PAGE, "morva.io", false],
    [PAGE, undefined, false],
    ["https://other.test/page", "https://other.test", true],
    ["https://other.test/page", "https://www.other.test", false],
    ["about:blank", "null", true],
  ];
  for (const [href, origin, trusted] of cases) {
    await t.test(`${origin} on ${href}`, async () => {
      const page = bridge({ href });
      const from = source();
      page.message({ data: { type: "morva.tts.ping" }, origin, source: from });
      await settle();
      assert.equal(from.posted.length, trusted ? 1 : 0);
      assert.deepEqual(page.native.names(), trusted ? ["tts_available"] : []);
    });
  }
});

test("ping is answered with a pong to its frame only when native speech is there", async (t) => {
  const cases = [
    ["available", withTts(true), 1],
    ["not available", withTts(false), 0],
    ["availability answered with a truthy value", fakeNative({ tts_available: () => Promise.resolve(1) }), 1],
    ["availability refused", fakeNative(), 0],
    ["invoke throws", { invoke: () => { throw new Error("gone"); }, calls: [] }, 0],
    ["invoke gives no promise", { invoke: () => undefined, calls: [] }, 0],
    ["no page API", null, 0],
  ];
  for (const [name, native, pongs] of cases) {
    await t.test(name, async () => {
      const page = fakeWindow({ href: PAGE, native: null });
      if (native) page.win.__WEBHOST__ = { core: { invoke: native.invoke } };
      page.run(SCRIPT);
      const from = source();
      page.message({ data: { type: "morva.tts.ping" }, origin: "https://a.morva.io", source: from });
      await settle();
      assert.deepEqual(from.posted, pongs ? [{ data: { type: "morva.tts.pong" }, target: "https://a.morva.io" }] : []);
      assert.deepEqual(page.posted, []);
    });
  }
});

test("a ping without a source is answered on this window; an opaque origin gets target *", async () => {
  const page = bridge({ href: "about:blank" });
  page.message({ data: { type: "morva.tts.ping" }, origin: "null", source: null });
  await settle();
  assert.deepEqual(page.posted, [{ data: { type: "morva.tts.pong" }, target: "*" }]);
});

test("availability is asked once per document; a ping during the first probe gets no pong", async () => {
  let answer;
  const native = fakeNative({ tts_available: () => new Promise((resolve) => { answer = resolve; }) });
  const page = bridge({ native });
  const early = source();
  const late = source();
  page.message({ data: { type: "morva.tts.ping" }, origin: PAGE, source: early });
  page.message({ data: { type: "morva.tts.ping" }, origin: PAGE, source: early });
  answer(true);
  await settle();
  page.message({ data: { type: "morva.tts.ping" }, origin: PAGE, source: late });
  await settle();
  assert.equal(early.posted.length, 1, "only the ping that started the probe is answered");
  assert.equal(late.posted.length, 1);
  assert.deepEqual(native.names(), ["tts_available"]);
});

test("speak messages", async (t) => {
  const long = "a".repeat(398) + "  " + "b".repeat(100);   // 500 code units
  const cases = [
    // [message fields, the tts_speak arguments or null]
    [{ text: "salaam" }, { text: "salaam", lang: "fa-IR", rate: 1 }],
    [{ text: "  \n hi there \t" }, { text: "hi there", lang: "fa-IR", rate: 1 }],
    [{ text: long }, { text: "a".repeat(398), lang: "fa-IR", rate: 1 }],
    [{ text: "x".repeat(400) + "y" }, { text: "x".repeat(400), lang: "fa-IR", rate: 1 }],
    [{ text: "hi", lang: "en-US", rate: 1.5 }, { text: "hi", lang: "en-US", rate: 1.5 }],
    [{ text: "hi", lang: "" }, { text: "hi", lang: "", rate: 1 }],
    [{ text: "hi", lang: 7 }, { text: "hi", lang: "fa-IR", rate: 1 }],
    [{ text: "hi", lang: null }, { text: "hi", lang: "fa-IR", rate: 1 }],
    [{ text: "hi", rate: 2 }, { text: "hi", lang: "fa-IR", rate: 2 }],
    [{ text: "hi", rate: 0.05 }, { text: "hi", lang: "fa-IR", rate: 0.05 }],
    [{ text: "hi", rate: 0 }, { text: "hi", lang: "fa-IR", rate: 1 }],
    [{ text: "hi", rate: -1 }, { text: "hi", lang: "fa-IR", rate: 1 }],
    [{ text: "hi", rate: 2.5 }, { text: "hi", lang: "fa-IR", rate: 1 }],
    [{ text: "hi", rate: "1.5" }, { text: "hi", lang: "fa-IR", rate: 1 }],
    [{ text: "hi", rate: NaN }, { text: "hi", lang: "fa-IR", rate: 1 }],
    [{ text: 42 }, null],
    [{ text: " \n\t  " }, null],
    [{ text: "" }, null],
    [{}, null],
  ];
  for (const [fields, spoken] of cases) {
    await t.test(JSON.stringify(fields).slice(0, 60), async () => {
      const page = bridge();
      page.message({ data: { type: "morva.tts.speak", ...fields }, origin: PAGE, source: source() });
      await settle();
      if (spoken) {
        assert.deepEqual(page.native.calls, [
          { name: "tts_available", args: {} },
          { name: "tts_speak", args: spoken },
        ]);
      } else {
        assert.deepEqual(page.native.calls, [], "no probe is started");
      }
    });
  }
});

test("speak without native speech, or from an untrusted origin, requests nothing", async () => {
  const off = bridge({ native: withTts(false) });
  off.message({ data: { type: "morva.tts.speak", text: "hi" }, origin: PAGE });
  await settle();
  assert.deepEqual(off.native.names(), ["tts_available"]);

  const page = bridge();
  page.message({ data: { type: "morva.tts.speak", text: "hi" }, origin: "https://evil.example" });
  await settle();
  assert.deepEqual(page.native.calls, []);
});

test("a speak during the first probe is dropped", async () => {
  let answer;
  const native = fakeNative({
    tts_available: () => new Promise((resolve) => { answer = resolve; }),
    tts_speak: () => Promise.resolve(null),
  });
  const page = bridge({ native });
  page.message({ data: { type: "morva.tts.speak", text: "one" }, origin: PAGE });
  page.message({ data: { type: "morva.tts.speak", text: "two" }, origin: PAGE });
  answer(true);
  await settle();
  assert.deepEqual(native.calls.filter((c) => c.name === "tts_speak").map((c) => c.args.text), ["one"]);
});

test("stop is sent only once native speech is known to be there", async () => {
  const page = bridge();
  page.message({ data: { type: "morva.tts.stop" }, origin: PAGE });
  await settle();
  assert.deepEqual(page.native.calls, [], "a stop starts no probe");

  page.message({ data: { type: "morva.tts.ping" }, origin: PAGE, source: source() });
  await settle();
  page.message({ data: { type: "morva.tts.stop" }, origin: PAGE });
  page.message({ data: { type: "morva.tts.stop" }, origin: "https://evil.example" });
  await settle();
  assert.deepEqual(page.native.calls, [{ name: "tts_available", args: {} }, { name: "tts_stop", args: {} }]);

  const off = bridge({ native: withTts(false) });
  off.message({ data: { type: "morva.tts.ping" }, origin: PAGE, source: source() });
  await settle();
  off.message({ data: { type: "morva.tts.stop" }, origin: PAGE });
  await settle();
  assert.deepEqual(off.native.names(), ["tts_available"]);
});

test("other messages are ignored", async () => {
  const datas = [null, undefined, 0, "", "morva.tts.ping", { type: 5 }, { type: "other.ping" },
                 { type: "Morva.tts.ping" }, { type: "morva.tts.pong" }, { type: "morva.tts.unknown" },
                 { type: "morva.ttsping" }, { type: ["morva.tts.ping"] }];
  const page = bridge();
  const from = source();
  for (const data of datas) page.message({ data, origin: PAGE, source: from });
  await settle();
  assert.deepEqual(page.native.calls, []);
  assert.deepEqual(from.posted, []);
});

test("nothing is thrown into the page", async () => {
  const seen = await unhandledDuring(async () => {
    // A rejected speak or stop, a frame that refuses the pong.
    const native = fakeNative({ tts_available: () => Promise.resolve(true) });
    const page = bridge({ native });
    const refusing = { postMessage() { throw new Error("detached"); } };
    page.message({ data: { type: "morva.tts.ping" }, origin: PAGE, source: refusing });
    await settle();
    page.message({ data: { type: "morva.tts.speak", text: "hi" }, origin: PAGE });
    await settle();
    page.message({ data: { type: "morva.tts.stop" }, origin: PAGE });
    await settle();
    assert.deepEqual(native.names(), ["tts_available", "tts_speak", "tts_stop"]);

    // Events that cannot be read.
    page.message(null);
    page.message({ get data() { throw new Error("no data"); } });
    page.message({ data: { get type() { throw new Error("no type"); } }, origin: PAGE });
    page.message({ data: { type: "morva.tts.ping" }, get origin() { throw new Error("no origin"); } });
  });
  assert.deepEqual(seen, []);

  // A window that cannot take a listener.
  const bare = fakeWindow({ extra: { addEventListener: undefined } });
  assert.doesNotThrow(() => bare.run(SCRIPT));
});
