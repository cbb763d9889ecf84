"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const vm = require("node:vm");
const { fakeNative, fakeWindow, partText, plain, settle } = require("./support/page.js");

const SCRIPT = partText("installer-bridge.js");
const CATALOGUE = "https://console.morva.io/app/talvex-desktop";
const ORIGIN = "https://console.morva.io";
const PKG = "https://cdn.morva.io/pkg/Tool-2.1.AppImage";
const MiB = 1 << 20;
const CHUNK = 2 * MiB;
const STALL = Symbol("stall");

function deferred() {
  const d = {};
  d.promise = new Promise((resolve, reject) => { d.resolve = resolve; d.reject = reject; });
  return d;
}

// Waits, on the real clock, until `done` holds (for answers given by timers).
async function until(done) {
  for (let i = 0; i < 400 && !done(); i++) await new Promise((resolve) => setTimeout(resolve, 5));
  await settle();
}

function abortError() {
  return new DOMException("The operation was aborted.", "AbortError");
}

// Bytes whose value depends on their place, so that order mistakes show.
function pattern(length) {
  const bytes = Buffer.alloc(length);
  for (let i = 0; i < length; i++) bytes[i] = (i * 31 + (i >> 16)) & 255;
  return bytes;
}

function piecesOf(bytes, size) {
  const pieces = [];
  for (let i = 0; i < bytes.length; i += size) pieces.push(bytes.subarray(i, i + size));
  return pieces;
}

function bytesOf(items) {
  return items.reduce((n, item) => n + (item === STALL ? 0 : (item.bytes || item).length), 0);
}

// A response body read through a reader. Items: byte arrays, { bytes, at }
// (the clock reads `at` once the piece is read) or STALL (the read waits for
// release()). An abort errors the pending read and every later one.
function makeBody(items, clock) {
  let next = 0;
  const body = { reads: 0, stalled: null, errored: null };
  body.release = () => { const s = body.stalled; body.stalled = null; s.resolve(); };
  body.abort = (error) => {
    body.errored = error;
    if (body.stalled) { const s = body.stalled; body.stalled = null; s.reject(error); }
  };
  body.getReader = () => ({
    read: async () => {
      body.reads++;
      if (body.errored) throw body.errored;
      if (items[next] === STALL) {
        next++;
        body.stalled = deferred();
        await body.stalled.promise;
      }
      if (next >= items.length) return { done: true, value: undefined };
      const item = items[next++];
      if (item instanceof Uint8Array) return { done: false, value: item };
      clock.t = item.at;
      return { done: false, value: item.bytes };
    },
  });
  return body;
}

// The page's fetch. Routes by address (or "*"): { status, length (the
// content-length header; default the body's byte count, null for none),
// items, body: null for a response without body, gate: a promise the
// response waits for }.
function fakeFetch(clock, routes) {
  const calls = [];
  const bodies = [];
  function fetch(url, init) {
    const spec = routes[url] || routes["*"] || {};
    const signal = init && init.signal;
    calls.push({ url, credentials: init && init.credentials, signal: !!signal });
    const items = spec.items || [];
    const body = spec.body === null ? null : makeBody(items, clock);
    bodies.push(body);
    const length = spec.length === undefined ? String(bytesOf(items)) : spec.length;
    const response = {
      status: spec.status === undefined ? 200 : spec.status,
      headers: { get: (name) => (name.toLowerCase() === "content-length" ? length : null) },
      body,
    };
    if (spec.error) return Promise.reject(spec.error);
    return new Promise((resolve, reject) => {
      if (signal) {
        signal.addEventListener("abort", () => {
          if (body) body.abort(abortError());
          reject(abortError());
        });
      }
      if (spec.gate) spec.gate.then(() => resolve(response));
      else resolve(response);
    });
  }
  return { fetch, calls, bodies };
}

const DEFAULT_ANSWERS = {
  morva_talvex_begin: () => Promise.resolve("/tmp/morva-talvex/x"),
  morva_talvex_chunk: () => Promise.resolve(0),
  morva_talvex_install: () => Promise.resolve({ exit: 0, path: "/home/u/Applications/Tool-2.1.AppImage" }),
  morva_talvex_cancel: () => Promise.resolve(null),
  morva_talvex_installed: () => Promise.resolve([]),
  morva_talvex_launch: () => Promise.resolve(null),
};

// Runs the part on a catalogue page. Options: href, answers (native
// answers over the defaults), routes (fakeFetch), abort (false: the page has
// no AbortController), base64 ("engine": the engine's Uint8Array toBase64,
// else the fallback), api (false: no page API object), extra.
function bridge(options = {}) {
  const clock = { t: 1000 };
  const log = [];
  const native = fakeNative({ ...DEFAULT_ANSWERS, ...(options.answers || {}) });
  const invoke = native.invoke;
  native.invoke = (name, args) => { log.push(name); return invoke(name, args); };
  const net = fakeFetch(clock, options.routes || {});
  const encoded = { engine: 0, btoa: 0 };
  const page = fakeWindow({
    href: options.href || CATALOGUE,
    native: options.api === false ? null : native,
    extra: {
      Date: { now: () => clock.t },
      AbortController: options.abort === false ? undefined : AbortController,
      btoa: (s) => { encoded.btoa++; return btoa(s); },
      fetch: net.fetch,
      ...(options.extra || {}),
    },
  });
  page.win.postMessage = (data, target) => {
    const reply = plain(data);
    log.push(reply.op === "state" ? reply.state : reply.op);
    page.posted.push({ data: reply, target });
  };
  if (options.base64 === "engine") {
    const U8 = vm.runInContext("Uint8Array", page.win);
    U8.prototype.toBase64 = function () {
      encoded.engine++;
      return Buffer.from(this.buffer, this.byteOffset, this.byteLength).toString("base64");
    };
  }
  page.run(SCRIPT, "installer-bridge.js");
  // The window as the page's own script sees it (the context's global).
  const self = vm.runInContext("window", page.win);
  return Object.assign(page, {
    clock, log, native, net, self,
    encoded,
    send(data, source = self) { page.message({ data, source, origin: ORIGIN }); },
    replies: () => page.posted.map((p) => p.data),
    // The replies of one job without the progress ones.
    states: (key) => page.posted.map((p) => p.data)
      .filter((r) => r.op === "state" && r.key === key)
      .map((r) => [r.state, r.reason !== undefined ? r.reason : r.path].filter((x) => x !== undefined)),
    progress: () => page.posted.map((p) => p.data).filter((r) => r.op === "progress"),
    chunks: () => native.calls.filter((c) => c.name === "morva_talvex_chunk")
      .map((c) => Buffer.from(c.args.data, "base64")),
  });
}

function install(page, fields) {
  page.send({ morvaTalvex: 1, op: "install", key: "k1", url: PKG, ...fields });
}

const HELLO = { morvaTalvexReply: 1, op: "hello", ok: true };

test("starts only on the catalogue's pages, when the framework's bridge is there", async (t) => {
  const cases = [
    // [address, page API, internal bridge, started]
    [CATALOGUE, true, false, true],
    [CATALOGUE + "/", true, false, true],
    [CATALOGUE + "/apps/1?x=1#top", true, false, true],
    ["https://other.test/app/talvex-desktop", true, false, true],
    [CATALOGUE, false, true, true],
    [CATALOGUE, false, false, false],
    [CATALOGUE + "x", true, false, false],
    [CATALOGUE + "-beta/", true, false, false],
    ["https://console.morva.io/App/Talvex-Desktop", true, false, false],
    ["https://console.morva.io/app/market", true, false, false],
    ["https://console.morva.io/?to=/app/talvex-desktop", true, false, false],
    ["https://console.morva.io/#/app/talvex-desktop", true, false, false],
  ];
  for (const [href, api, internal, started] of cases) {
    await t.test(`${href} ${api ? "api" : ""} ${internal ? "bridge" : ""}`, () => {
      const extra = internal ? { __WEBHOST_BRIDGE__: { invoke: () => Promise.resolve(null) } } : {};
      const page = bridge({ href, api, extra });
      const origin = new URL(href).origin;
      assert.deepEqual(page.posted, started ? [{ data: HELLO, target: origin }] : []);
      assert.equal(page.listeners.length, started ? 1 : 0);
      assert.deepEqual(page.native.calls, []);
    });
  }
});

test("answers only its own window's messages marked with the number 1", async (t) => {
  const child = { postMessage() {} };
  const cases = [
    // [event, answered]
    [{ data: { morvaTalvex: 1, op: "hello" } }, true],
    [{ data: { morvaTalvex: 1, op: "hello" }, source: child }, false],
    [{ data: { morvaTalvex: 1, op: "hello" }, source: null }, false],
    [{ data: { morvaTalvex: "1", op: "hello" } }, false],
    [{ data: { morvaTalvex: true, op: "hello" } }, false],
    [{ data: { morvaTalvex: 2, op: "hello" } }, false],
    [{ data: { op: "hello" } }, false],
    [{ data: { morvaTalvex: 1, op: "HELLO" } }, false],
    [{ data: { morvaTalvex: 1, op: "uninstall", key: "k1" } }, false],
    [{ data: { morvaTalvex: 1 } }, false],
    [{ data: null }, false],
    [{ data: "morvaTalvex" }, false],
    [{}, false],
  ];
  for (const [event, answered] of cases) {
    await t.test(JSON.stringify(event), async () => {
      const page = bridge();
      page.posted.length = 0;
      page.message({ origin: ORIGIN, source: page.self, ...event });
      await settle();
      assert.deepEqual(page.replies(), answered ? [HELLO] : []);
      assert.deepEqual(page.native.calls, []);
      assert.deepEqual(page.net.calls, []);
    });
  }
});

test("installed", async (t) => {
  const cases = [
    // [answer of morva_talvex_installed, apps]
    [() => Promise.resolve([{ key: "A.AppImage", location: "/h/Applications/A.AppImage", name: "A", version: "" }]),
      [{ key: "A.AppImage", location: "/h/Applications/A.AppImage", name: "A", version: "" }]],
    [() => Promise.resolve([]), []],
    [() => Promise.resolve(null), []],
    [() => Promise.resolve(undefined), []],
    [() => Promise.reject("state poisoned"), []],
    [() => new Promise((resolve) => setTimeout(() => resolve([{ key: "late" }]), 5)), [{ key: "late" }]],
    [() => { throw new Error("gone"); }, []],
  ];
  for (const [answer, apps] of cases) {
    await t.test(String(answer), async () => {
      const page = bridge({ answers: { morva_talvex_installed: answer } });
      page.send({ morvaTalvex: 1, op: "installed", id: { n: 7 } });
      await until(() => page.posted.length === 2);
      const last = page.posted[page.posted.length - 1];
      assert.deepEqual(last, { data: { morvaTalvexReply: 1, op: "installed", id: { n: 7 }, apps }, target: ORIGIN });
      assert.deepEqual(Object.keys(last.data), ["morvaTalvexReply", "op", "id", "apps"]);
      assert.deepEqual(page.native.calls, [{ name: "morva_talvex_installed", args: {} }]);
    });
  }
});

test("launch", async (t) => {
  const cases = [
    // [request path, answer, the path asked for, error]
    ["/h/Applications/Morva.AppImage", () => Promise.resolve(null), "/h/Applications/Morva.AppImage", undefined],
    [undefined, () => Promise.resolve(null), "", undefined],
    ["", () => Promise.resolve(null), "", undefined],
    [12, () => Promise.resolve(null), "12", undefined],
    ["/bin/ls", () => Promise.reject("not a Morva program"), "/bin/ls", "not a Morva program"],
    ["/x/morva", () => Promise.reject(new Error("boom")), "/x/morva", "Error: boom"],
    ["/x/morva", () => { throw new TypeError("odd"); }, "/x/morva", "TypeError: odd"],
  ];
  for (const [path, answer, asked, error] of cases) {
    await t.test(`${path} ${error || ""}`, async () => {
      const page = bridge({ answers: { morva_talvex_launch: answer } });
      page.send({ morvaTalvex: 1, op: "launch", id: "r1", path });
      await settle();
      const expected = { morvaTalvexReply: 1, op: "launched", id: "r1" };
      if (error !== undefined) expected.error = error;
      assert.deepEqual(page.replies().slice(1), [expected]);
      assert.deepEqual(Object.keys(page.replies()[1]), Object.keys(expected));
      assert.deepEqual(page.native.calls, [{ name: "morva_talvex_launch", args: { path: asked } }]);
    });
  }
});

test("without an invoke function every native call answers no shell", async (t) => {
  const cases = [
    ["page API without invoke", { __WEBHOST__: { core: {} } }],
    ["page API without core, bridge without invoke", { __WEBHOST__: {}, __WEBHOST_BRIDGE__: {} }],
    ["internal bridge without invoke", { __WEBHOST_BRIDGE__: { invoke: 1 } }],
  ];
  for (const [name, extra] of cases) {
    await t.test(name, async () => {
      const page = bridge({ api: false, extra, routes: { "*": { items: [Buffer.from("abc")] } } });
      page.send({ morvaTalvex: 1, op: "installed", id: 1 });
      page.send({ morvaTalvex: 1, op: "launch", id: 2, path: "/x/morva" });
      install(page);
      await settle();
      const replies = page.replies();
      assert.deepEqual(replies.find((r) => r.op === "installed"), { morvaTalvexReply: 1, op: "installed", id: 1, apps: [] });
      assert.deepEqual(replies.find((r) => r.op === "launched"),
                       { morvaTalvexReply: 1, op: "launched", id: 2, error: "Error: no shell" });
      assert.deepEqual(page.states("k1"), [["downloading"], ["failed", "no shell"]]);
    });
  }
});

test("uses the page API's invoke, else the internal bridge's", async () => {
  const internal = fakeNative({ morva_talvex_installed: () => Promise.resolve([{ key: "internal" }]) });
  const page = bridge({ extra: { __WEBHOST_BRIDGE__: { invoke: internal.invoke } },
                        answers: { morva_talvex_installed: () => Promise.resolve([{ key: "api" }]) } });
  page.send({ morvaTalvex: 1, op: "installed", id: 1 });
  await settle();
  assert.deepEqual(page.replies()[1].apps, [{ key: "api" }]);
  assert.deepEqual(internal.calls, []);

  const only = bridge({ api: false, extra: { __WEBHOST_BRIDGE__: { invoke: internal.invoke } } });
  only.send({ morvaTalvex: 1, op: "installed", id: 1 });
  await settle();
  assert.deepEqual(only.replies()[1].apps, [{ key: "internal" }]);
  assert.deepEqual(internal.calls, [{ name: "morva_talvex_installed", args: {} }]);
});

test("install: the address must be https on the platform domain", async (t) => {
  const cases = [
    // [url, passes]
    ["https://morva.io/x.AppImage", true],
    ["https://cdn.morva.io/x.AppImage", true],
    ["https://a.b-c.d9.cdn.morva.io/pkg/x.deb", true],
    ["HTTPS://CDN.MORVA.IO/x.AppImage", true],
    ["https://-.morva.io/x.AppImage", true],
    ["http://cdn.morva.io/x.AppImage", false],
    ["https://cdn.morva.io:443/x.AppImage", false],
    ["https://user@cdn.morva.io/x.AppImage", false],
    ["https://cdn.morva.io@evil.test/x.AppImage", false],
    ["https://evilmorva.io/x.AppImage", false],
    ["https://morva.io.evil.test/x.AppImage", false],
    ["https://a..morva.io/x.AppImage", false],
    ["https://a_b.morva.io/x.AppImage", false],
    ["https://morva.io", false],
    ["https://morva.io?x=/", false],
    [" https://morva.io/x.AppImage", false],
    ["//morva.io/x.AppImage", false],
    ["", false],
    [undefined, false],
    [null, false],
  ];
  for (const [url, passes] of cases) {
    await t.test(String(url), async () => {
      const page = bridge({ routes: { "*": { items: [Buffer.from("abc")] } } });
      page.send({ morvaTalvex: 1, op: "install", key: "k1", url });
      if (!passes) {
        page.send({ morvaTalvex: 1, op: "cancel", key: "k1" });
        await settle();
        const reply = page.replies()[1];
        assert.deepEqual(reply, { morvaTalvexReply: 1, op: "state", key: "k1", state: "failed", reason: "not a Morva address" });
        assert.deepEqual(Object.keys(reply), ["morvaTalvexReply", "op", "key", "state", "reason"]);
        assert.equal(page.replies().length, 2);
        assert.deepEqual(page.native.calls, [], "no job, nothing to cancel");
        assert.deepEqual(page.net.calls, []);
      } else {
        await settle();
        assert.deepEqual(page.states("k1").pop(), ["installed", "/home/u/Applications/Tool-2.1.AppImage"]);
        assert.deepEqual(page.net.calls, [{ url, credentials: "include", signal: true }]);
      }
    });
  }
});

test("install: the file name handed to begin", async (t) => {
  const cases = [
    // [url, key, filename]
    [PKG, "k1", "Tool-2.1.AppImage"],
    ["https://cdn.morva.io/pkg/Tool%20Setup.deb?token=a/b.exe&x=%zz", "k1", "Tool Setup.deb"],
    ["https://cdn.morva.io/a/b/%D9%85%D9%88.AppImage", "k1", "\u0645\u0648.AppImage"],
    ["https://cdn.morva.io/pkg/", "chess", "chess.exe"],
    ["https://morva.io/", "chess", "chess.exe"],
    ["https://cdn.morva.io/pkg/?name=x.deb", "chess", "chess.exe"],
    ["https://cdn.morva.io/pkg/", "a%20b", "a b.exe"],
  ];
  for (const [url, key, filename] of cases) {
    await t.test(url, async () => {
      const page = bridge({ routes: { "*": { items: [Buffer.from("abc")] } } });
      page.send({ morvaTalvex: 1, op: "install", key, url });
      await settle();
      assert.deepEqual(page.native.calls[0], { name: "morva_talvex_begin", args: { filename, total: 3 } });
      assert.equal(page.states(key).pop()[0], "installed");
    });
  }
});

test("install: a malformed escape in the file name fails the job before any download", async () => {
  const page = bridge();
  install(page, { url: "https://cdn.morva.io/pkg/Tool%E0%A4%A.AppImage" });
  await settle();
  const states = page.states("k1");
  assert.equal(states.length, 1);
  assert.equal(states[0][0], "failed");
  assert.equal(typeof states[0][1], "string");
  assert.notEqual(states[0][1], "");
  assert.deepEqual(page.native.names(), ["morva_talvex_cancel"]);
  assert.deepEqual(page.net.calls, []);
});

for (const base64 of ["engine", "fallback"]) {
  test(`install: a 5 MiB body read in 64 KiB pieces goes as chunks of 2, 2 and 1 MiB (${base64} base64)`, async () => {
    const bytes = pattern(5 * MiB);
    const page = bridge({ base64, routes: { [PKG]: { items: piecesOf(bytes, 64 * 1024) } } });
    install(page, { size: 5 * MiB, kind: "appimage" });
    await settle();
    assert.deepEqual(page.log, ["hello", "downloading", "morva_talvex_begin", "morva_talvex_chunk", "morva_talvex_chunk",
                                "morva_talvex_chunk", "progress", "verifying", "installing", "morva_talvex_install",
                                "installed"]);
    assert.deepEqual(page.native.calls[0].args, { filename: "Tool-2.1.AppImage", total: 5 * MiB });
    const chunks = page.chunks();
    assert.deepEqual(chunks.map((c) => c.length), [CHUNK, CHUNK, MiB]);
    assert.ok(Buffer.concat(chunks).equals(bytes));
    for (const call of page.native.calls.filter((c) => c.name === "morva_talvex_chunk")) {
      assert.match(call.args.data, /^[A-Za-z0-9+/]+={0,2}$/);
      assert.deepEqual(Object.keys(call.args), ["data"]);
    }
    assert.deepEqual(page.encoded, base64 === "engine" ? { engine: 3, btoa: 0 } : { engine: 0, btoa: 3 },
                     "one encoding per chunk, by the engine when it can");
    assert.deepEqual(page.native.calls.pop(), { name: "morva_talvex_install", args: { kind: "appimage" } });
    const final = page.progress().pop();
    assert.deepEqual(final, { morvaTalvexReply: 1, op: "progress", key: "k1", received: 5 * MiB, total: 5 * MiB, rate: 0 });
    assert.deepEqual(Object.keys(final), ["morvaTalvexReply", "op", "key", "received", "total", "rate"]);
    const done = page.replies().pop();
    assert.deepEqual(Object.keys(done), ["morvaTalvexReply", "op", "key", "state", "path"]);
    assert.ok(page.posted.every((p) => p.target === ORIGIN));
  });
}

test("install: base64 of every length, with padding, on both encoders", async () => {
  for (const base64 of ["engine", "fallback"]) {
    for (const length of [1, 2, 3, 4, 0x8000 - 1, 0x8000, 0x8000 + 1, 3 * 0x8000 + 2]) {
      const bytes = pattern(length);
      const page = bridge({ base64, routes: { "*": { items: [bytes.subarray(0, 1), bytes.subarray(1)] } } });
      install(page);
      await settle();
      const data = page.native.calls.find((c) => c.name === "morva_talvex_chunk").args.data;
      assert.equal(data, bytes.toString("base64"), `${base64} ${length}`);
    }
  }
});

test("install: one chunk call at a time; reading waits for it", async () => {
  const answers = [];
  const page = bridge({
    routes: { "*": { items: piecesOf(pattern(5 * MiB), 64 * 1024) } },
    answers: { morva_talvex_chunk: () => { const d = deferred(); answers.push(d); return d.promise; } },
  });
  install(page);
  for (const [reads, chunks] of [[32, 1], [64, 2], [81, 3]]) {
    await settle();
    assert.equal(page.net.bodies[0].reads, reads);
    assert.equal(answers.length, chunks);
    assert.equal(page.states("k1").length, 1, "still downloading");
    answers[answers.length - 1].resolve(0);
  }
  await settle();
  assert.equal(page.states("k1").pop()[0], "installed");
});

// A read piece can be far larger than a chunk (the engine hands over what
// piled up while the page was busy); one call carries at most 4 MiB.
test("install: a flush of more than 4 MiB goes in 2 MiB slices, the last taking the rest", async (t) => {
  const cases = [
    // [piece sizes, chunk sizes]
    [[4 * MiB], [4 * MiB]],
    [[4 * MiB + 1], [CHUNK, CHUNK + 1]],
    [[9 * MiB + 5], [CHUNK, CHUNK, CHUNK, 3 * MiB + 5]],
    [[64 * 1024, 20 * MiB], [CHUNK, CHUNK, CHUNK, CHUNK, CHUNK, CHUNK, CHUNK, CHUNK, CHUNK, CHUNK + 64 * 1024]],
    [[CHUNK - 1, 6 * MiB, 3], [CHUNK, CHUNK, 4 * MiB - 1, 3]],
  ];
  for (const [sizes, expected] of cases) {
    await t.test(sizes.join(" + "), async () => {
      const bytes = pattern(sizes.reduce((a, b) => a + b, 0));
      const items = [];
      for (let at = 0, i = 0; i < sizes.length; at += sizes[i++]) items.push(bytes.subarray(at, at + sizes[i]));
      const page = bridge({ routes: { "*": { items } } });
      install(page, { size: bytes.length });
      await settle();
      const chunks = page.chunks();
      assert.deepEqual(chunks.map((c) => c.length), expected);
      assert.ok(Buffer.concat(chunks).equals(bytes));
      assert.equal(page.states("k1").pop()[0], "installed");
    });
  }
});

test("install: a cancel between the slices of a flush sends no further slice", async () => {
  const answers = [];
  const page = bridge({
    routes: { "*": { items: [pattern(9 * MiB)] } },
    answers: { morva_talvex_chunk: () => { const d = deferred(); answers.push(d); return d.promise; } },
  });
  install(page);
  await settle();
  assert.equal(answers.length, 1);
  page.send({ morvaTalvex: 1, op: "cancel", key: "k1" });
  answers[0].resolve(CHUNK);
  await settle();
  assert.equal(answers.length, 1);
  assert.deepEqual(page.states("k1"), [["downloading"], ["cancelled", "cancelled"]]);
  assert.deepEqual(page.log.slice(-2), ["morva_talvex_cancel", "cancelled"]);
});

test("install: the expected total", async (t) => {
  const body = [Buffer.alloc(1000), Buffer.alloc(500)];
  const cases = [
    // [content-length header, size, total for begin, progress total, final progress total]
    ["1500", undefined, 1500, 1500, 1500],
    ["1500", 1400, 1500, 1500, 1500],
    [null, 1500, 1500, 1500, 1500],
    ["0", 1500, 1500, 1500, 1500],
    ["abc", 1500, 1500, 1500, 1500],
    [null, undefined, null, 0, 1500],
    [null, 0, null, 0, 1500],
    ["", undefined, null, 0, 1500],
  ];
  for (const [length, size, begun, during, final] of cases) {
    await t.test(`${length} ${size}`, async () => {
      const items = [body[0], { bytes: body[1], at: 1600 }];
      const page = bridge({ routes: { "*": { items, length } } });
      install(page, { size });
      await settle();
      assert.deepEqual(page.native.calls[0].args, { filename: "Tool-2.1.AppImage", total: begun });
      assert.deepEqual(page.progress().map((p) => p.total), [during, final]);
      assert.equal(page.states("k1").pop()[0], "installed");
    });
  }
});

test("install: progress at most every 500 ms, looked at only when a piece arrives", async () => {
  const piece = (n, at) => ({ bytes: Buffer.alloc(n), at });
  const items = [piece(100, 1100), piece(100, 1499), piece(100, 1500), piece(50, 1700), piece(150, 2100),
                 STALL, piece(100, 9000), piece(100, 9100)];
  const page = bridge({ routes: { "*": { items } } });
  install(page);
  await settle();
  const rates = () => page.progress().map((p) => [p.received, p.total, p.rate]);
  assert.deepEqual(rates(), [[300, 700, 300 * 1000 / 500], [500, 700, 200 * 1000 / 600]]);
  page.clock.t = 5000;
  await settle();
  assert.equal(page.progress().length, 2, "nothing while the body stalls");
  page.net.bodies[0].release();
  await settle();
  assert.deepEqual(rates().slice(2), [[600, 700, 100 * 1000 / 6900], [700, 700, 0]]);
  assert.equal(page.states("k1").pop()[0], "installed");
});

test("install: the received size against the catalogue's, 4096 bytes either way", async (t) => {
  const most = pattern(10004097);
  const cases = [
    // [size, received, passes]
    [10000000, 10004096, true],
    [10000000, 10004097, false],
    [10000000, 9995904, true],
    [10000000, 9995903, false],
    [10000000, 10000000, true],
    [0, 10004097, true],
    [undefined, 10004097, true],
  ];
  for (const [size, received, passes] of cases) {
    await t.test(`${size} ${received}`, async () => {
      const bytes = most.subarray(0, received);
      const page = bridge({ base64: "engine", routes: { "*": { items: piecesOf(bytes, MiB), length: null } } });
      install(page, { size });
      await settle();
      const chunks = page.chunks();
      assert.deepEqual(chunks.map((c) => c.length), [CHUNK, CHUNK, CHUNK, CHUNK, received - 4 * CHUNK]);
      assert.ok(Buffer.concat(chunks).equals(bytes));
      if (passes) {
        assert.equal(page.states("k1").pop()[0], "installed");
      } else {
        assert.deepEqual(page.log.slice(-5),
                         ["morva_talvex_chunk", "progress", "verifying", "morva_talvex_cancel", "failed"]);
        assert.deepEqual(page.states("k1"), [["downloading"], ["verifying"], ["failed", "size differs from the catalogue"]]);
      }
    });
  }
});

test("install: the install outcome", async (t) => {
  const cases = [
    // [outcome, last state]
    [{ exit: 0, path: "/home/u/Applications/Tool-2.1.AppImage" }, ["installed", "/home/u/Applications/Tool-2.1.AppImage"]],
    [{ exit: 0 }, ["installed", ""]],
    [{ exit: 0, path: null }, ["installed", ""]],
    [{ exit: 100 }, ["failed", "installer exit 100"]],
    [{ exit: -1 }, ["failed", "installer exit -1"]],
    [{ exit: "0" }, ["failed", "installer exit 0"]],
    [{}, ["failed", "installer exit ?"]],
    [null, ["failed", "installer exit ?"]],
  ];
  for (const [outcome, last] of cases) {
    await t.test(JSON.stringify(outcome), async () => {
      const page = bridge({ routes: { "*": { items: [Buffer.alloc(10)] } },
                            answers: { morva_talvex_install: () => Promise.resolve(outcome) } });
      install(page, { kind: "" });
      await settle();
      assert.deepEqual(page.states("k1"), [["downloading"], ["verifying"], ["installing"], last]);
      assert.deepEqual(page.native.calls.pop(), { name: "morva_talvex_install", args: { kind: null } },
                       "the install took the download: nothing to cancel");
    });
  }
});

test("install: failures", async (t) => {
  const reject = (error) => () => Promise.reject(error);
  const body = { items: [Buffer.alloc(CHUNK), Buffer.alloc(10)] };
  const cases = [
    // [name, route, native answers, reason]
    ["404", { status: 404 }, {}, "download 404"],
    ["500", { status: 500 }, {}, "download 500"],
    ["199", { status: 199 }, {}, "download 199"],
    ["300", { status: 300 }, {}, "download 300"],
    ["no body", { body: null }, {}, "download 200"],
    ["network", { error: new TypeError("Load failed") }, {}, "Load failed"],
    ["begin", body, { morva_talvex_begin: reject("bad installer name") }, "bad installer name"],
    ["first chunk", body, { morva_talvex_chunk: reject("no download in progress") }, "no download in progress"],
    ["chunk error", body, { morva_talvex_chunk: reject(new Error("bad base64")) }, "bad base64"],
    ["install", body, { morva_talvex_install: reject("incomplete download") }, "incomplete download"],
    ["kind", body, { morva_talvex_install: reject("unknown package kind") }, "unknown package kind"],
    ["throws", body, { morva_talvex_begin: () => { throw new Error("odd"); } }, "odd"],
    ["a rejection without message", body, { morva_talvex_begin: reject({ code: 1 }) }, "[object Object]"],
  ];
  for (const [name, route, answers, reason] of cases) {
    await t.test(name, async () => {
      const page = bridge({ routes: { "*": route }, answers });
      install(page);
      await settle();
      const states = page.states("k1");
      assert.deepEqual(states[0], ["downloading"]);
      assert.deepEqual(states.pop(), ["failed", reason]);
      assert.deepEqual(page.log.slice(-2), ["morva_talvex_cancel", "failed"]);
      assert.deepEqual(page.native.calls.pop(), { name: "morva_talvex_cancel", args: {} });
    });
  }
});

test("install: the failure reply does not wait for the native cancel, whose answer is ignored", async (t) => {
  for (const answer of [() => new Promise(() => {}), () => Promise.reject("state poisoned")]) {
    await t.test(String(answer), async () => {
      const page = bridge({ routes: { "*": { status: 404 } }, answers: { morva_talvex_cancel: answer } });
      install(page);
      await settle();
      assert.deepEqual(page.states("k1"), [["downloading"], ["failed", "download 404"]]);
    });
  }
});

test("install: slow native answers keep the order of the job", async () => {
  const slow = (value) => () => new Promise((resolve) => setTimeout(() => resolve(value), 5));
  const page = bridge({
    routes: { "*": { items: [Buffer.alloc(CHUNK + 1), Buffer.alloc(7)] } },
    answers: { morva_talvex_begin: slow("/tmp/x"), morva_talvex_chunk: slow(1), morva_talvex_install: slow({ exit: 0 }) },
  });
  install(page);
  await until(() => page.states("k1").length === 4);
  assert.deepEqual(page.log, ["hello", "downloading", "morva_talvex_begin", "morva_talvex_chunk", "morva_talvex_chunk",
                              "progress", "verifying", "installing", "morva_talvex_install", "installed"]);
  assert.deepEqual(page.chunks().map((c) => c.length), [CHUNK + 1, 7]);
});

// Where the cancel arrives, with and without an abort controller.
test("install: cancel", async (t) => {
  const items = [Buffer.alloc(CHUNK), STALL, Buffer.alloc(10)];
  const cases = [
    // [name, abort controller, what is under way, reason]
    ["while a read waits", true, "read", "The operation was aborted."],
    ["while a read waits, no abort controller", false, "read", "cancelled"],
    ["before the response", true, "fetch", "The operation was aborted."],
    ["before the response, no abort controller", false, "fetch", "cancelled"],
    ["while begin runs", true, "begin", "The operation was aborted."],
    ["while begin runs, no abort controller", false, "begin", "cancelled"],
    ["while a chunk is sent", true, "chunk", "The operation was aborted."],
    ["while a chunk is sent, no abort controller", false, "chunk", "cancelled"],
  ];
  for (const [name, abort, where, reason] of cases) {
    await t.test(name, async () => {
      const gate = deferred();
      const wait = (value) => () => gate.promise.then(() => value);
      const answers = {};
      if (where === "begin") answers.morva_talvex_begin = wait("/tmp/x");
      if (where === "chunk") answers.morva_talvex_chunk = wait(1);
      const route = { items: where === "read" ? items : items.filter((i) => i !== STALL) };
      if (where === "fetch") route.gate = gate.promise;
      const page = bridge({ abort, routes: { "*": route }, answers });
      install(page);
      await settle();
      page.send({ morvaTalvex: 1, op: "cancel", key: "k1" });
      page.send({ morvaTalvex: 1, op: "cancel", key: "k1" });
      await settle();
      if (where === "read") {
        if (!abort) page.net.bodies[0].release();
      } else {
        gate.resolve();
      }
      await settle();
      assert.deepEqual(page.states("k1"), [["downloading"], ["cancelled", reason]]);
      assert.deepEqual(page.log.slice(-2), ["morva_talvex_cancel", "cancelled"]);
      assert.ok(!page.native.names().includes("morva_talvex_install"));
      assert.ok(page.chunks().length <= 1, "no chunk after the cancel");
      assert.equal(page.net.calls[0].signal, abort);
    });
  }
});

test("install: a cancel after the body was read stops nothing, but a failure after it reads cancelled", async (t) => {
  const cases = [
    // [install answer, size, last state]
    [() => Promise.resolve({ exit: 0, path: "/p" }), undefined, ["installed", "/p"]],
    [() => Promise.resolve({ exit: 3 }), undefined, ["failed", "installer exit 3"]],
    [() => Promise.reject("incomplete download"), undefined, ["cancelled", "incomplete download"]],
    [() => Promise.resolve({ exit: 0, path: "/p" }), 99999, ["cancelled", "size differs from the catalogue"]],
  ];
  for (const [answer, size, last] of cases) {
    await t.test(last.join(" "), async () => {
      const gate = deferred();
      const page = bridge({
        routes: { "*": { items: [Buffer.alloc(10)] } },
        answers: {
          morva_talvex_chunk: () => gate.promise.then(() => 10),
          morva_talvex_install: () => gate.promise.then(answer),
        },
      });
      install(page, { size });
      await settle();
      page.send({ morvaTalvex: 1, op: "cancel", key: "k1" });
      gate.resolve();
      await settle();
      assert.deepEqual(page.states("k1").pop(), last);
    });
  }
});

test("a cancel for an unknown key does nothing", async () => {
  const page = bridge({ routes: { "*": { items: [Buffer.alloc(10), STALL] } } });
  install(page);
  await settle();
  page.send({ morvaTalvex: 1, op: "cancel", key: "k2" });
  page.send({ morvaTalvex: 1, op: "cancel" });
  await settle();
  page.net.bodies[0].release();
  await settle();
  assert.equal(page.states("k1").pop()[0], "installed");
  assert.ok(!page.native.names().includes("morva_talvex_cancel"));
});

test("jobs: installs of two keys run side by side; a cancel ends only its own", async () => {
  const page = bridge({ routes: {
    "https://cdn.morva.io/a.AppImage": { items: [Buffer.alloc(10), STALL, Buffer.alloc(5)] },
    "https://cdn.morva.io/b.deb": { items: [Buffer.alloc(20), STALL, Buffer.alloc(5)] },
  } });
  page.send({ morvaTalvex: 1, op: "install", key: "a", url: "https://cdn.morva.io/a.AppImage" });
  page.send({ morvaTalvex: 1, op: "install", key: "b", url: "https://cdn.morva.io/b.deb" });
  await settle();
  assert.deepEqual(page.native.calls.map((c) => [c.name, c.args.filename]),
                   [["morva_talvex_begin", "a.AppImage"], ["morva_talvex_begin", "b.deb"]], "not serialised");
  page.send({ morvaTalvex: 1, op: "cancel", key: "a" });
  await settle();
  page.net.bodies[1].release();
  await settle();
  assert.deepEqual(page.states("a"), [["downloading"], ["cancelled", "The operation was aborted."]]);
  assert.deepEqual(page.states("b").pop(), ["installed", "/home/u/Applications/Tool-2.1.AppImage"]);
  assert.deepEqual(page.progress().map((p) => [p.key, p.received]), [["b", 25]]);
});

test("jobs: a second install of a running key takes its entry; the first job's end leaves it", async () => {
  const page = bridge({ routes: {
    "https://cdn.morva.io/old.AppImage": { items: [Buffer.alloc(10), STALL] },
    "https://cdn.morva.io/new.AppImage": { items: [Buffer.alloc(20), STALL, Buffer.alloc(1)] },
  } });
  page.send({ morvaTalvex: 1, op: "install", key: "k", url: "https://cdn.morva.io/old.AppImage" });
  await settle();
  page.send({ morvaTalvex: 1, op: "install", key: "k", url: "https://cdn.morva.io/new.AppImage" });
  await settle();
  page.net.bodies[0].release();
  await settle();
  assert.deepEqual(page.states("k"), [["downloading"], ["downloading"], ["verifying"], ["installing"],
                                      ["installed", "/home/u/Applications/Tool-2.1.AppImage"]]);
  page.send({ morvaTalvex: 1, op: "cancel", key: "k" });
  await settle();
  assert.deepEqual(page.states("k").pop(), ["cancelled", "The operation was aborted."]);
  assert.equal(page.net.bodies[1].reads, 2, "the second download was stopped");
});

test("never throws into the page nor leaves a rejection unhandled", async () => {
  const seen = [];
  const onRejection = (reason) => seen.push(reason);
  process.on("unhandledRejection", onRejection);
  try {
    const page = bridge({
      routes: { "*": { items: [Buffer.alloc(10)] } },
      answers: { morva_talvex_chunk: () => Promise.reject("no download in progress"),
                 morva_talvex_cancel: () => Promise.reject("state poisoned") },
    });
    const odd = { source: page.self, origin: ORIGIN };
    Object.defineProperty(odd, "data", { get() { throw new Error("gone"); } });
    assert.doesNotThrow(() => page.message(odd));
    assert.doesNotThrow(() => page.message(null));
    assert.doesNotThrow(() => page.send({ morvaTalvex: 1, op: "install", key: "k1", url: { toString: null } }));
    install(page);
    page.send({ morvaTalvex: 1, op: "installed", id: 1 });
    page.send({ morvaTalvex: 1, op: "launch", id: 2, path: "/x" });
    await settle();
    assert.deepEqual(page.states("k1").pop(), ["failed", "no download in progress"]);

    page.win.postMessage = () => { throw new Error("detached"); };
    assert.doesNotThrow(() => page.send({ morvaTalvex: 1, op: "hello" }));
    install(page);
    await settle();

    const nofetch = bridge({ extra: { fetch: undefined } });
    install(nofetch);
    await settle();
    assert.equal(nofetch.states("k1").pop()[0], "failed");
    await settle();
  } finally {
    process.off("unhandledRejection", onRejection);
  }
  assert.deepEqual(seen, []);
});

test("a page whose start throws runs on without the bridge", () => {
  const page = fakeWindow({ href: CATALOGUE });
  Object.defineProperty(page.win, "addEventListener", { get() { throw new Error("locked"); } });
  assert.doesNotThrow(() => page.run(SCRIPT));
  assert.deepEqual(page.posted, []);
});
