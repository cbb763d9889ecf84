// Loads the real page script files and runs them against a small fake window.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const ROOT = path.resolve(__dirname, "..", "..", "..");
const PARTS_DIR = path.join(ROOT, "scripts", "page");
const BUILD_CONFIG = path.join(ROOT, "config", "include", "config", "build_config.h");
const PANEL_URL = "https://console.morva.io/app/market?standalone=1&sv=1.0.0.12";

// The platform domain as the build configuration gives it (the assembly puts
// it in place of the placeholder the same way).
function platformDomain() {
  const text = fs.readFileSync(BUILD_CONFIG, "utf8");
  const match = /^#define MV_PLATFORM_DOMAIN "([^"]+)"$/m.exec(text);
  if (!match) throw new Error("no platform domain in " + BUILD_CONFIG);
  return match[1];
}

function partText(name) {
  const text = fs.readFileSync(path.join(PARTS_DIR, name), "utf8");
  return text.split("@MV_PLATFORM_DOMAIN@").join(platformDomain());
}

// Objects made inside the fake window have that realm's prototypes; compare
// them as plain data.
function plain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

function securityError() {
  const error = new Error("The operation is insecure.");
  error.name = "SecurityError";
  return error;
}

class FakeStorage {
  constructor(items = {}) {
    this.items = new Map(Object.entries(items));
    this.refuse = { get: false, set: false };
  }
  getItem(key) {
    if (this.refuse.get) throw securityError();
    return this.items.has(key) ? this.items.get(key) : null;
  }
  setItem(key, value) {
    if (this.refuse.set) throw securityError();
    this.items.set(key, String(value));
  }
}

// The native side as the page bridge shows it: every call is recorded and
// answered by `answers[name]` (a function of the arguments giving a value or
// a promise); a name without an answer is refused like the framework does.
function fakeNative(answers = {}) {
  const calls = [];
  const invoke = (name, args) => {
    calls.push({ name, args: plain(args) });
    const answer = answers[name];
    if (!answer) return Promise.reject(name + ": not available in this build");
    return answer(args);
  };
  return { calls, invoke, names: () => calls.map((c) => c.name) };
}

// A fake top-level window. Options: href, origin (default: the href's),
// referrer, panelUrl, top (another window object: this one is a child frame),
// storage (a FakeStorage, null for none, or "throws" for a getter that
// throws), native (from fakeNative, or null for no page API), extra (more
// own properties).
function fakeWindow(options = {}) {
  const href = options.href || PANEL_URL;
  const win = {};
  const listeners = [];
  const posted = [];
  const replaced = [];
  win.window = win;
  win.self = win;
  win.top = options.top || win;
  win.location = {
    href,
    origin: options.origin !== undefined ? options.origin : new URL(href).origin,
    pathname: new URL(href).pathname,
    replace(url) { replaced.push(String(url)); },
  };
  win.document = { referrer: options.referrer || "" };
  if (options.storage === "throws") {
    Object.defineProperty(win, "sessionStorage", { get() { throw securityError(); } });
  } else {
    win.sessionStorage = options.storage === undefined ? new FakeStorage() : options.storage;
  }
  win.addEventListener = (type, fn) => listeners.push({ type, fn });
  win.postMessage = (data, target) => posted.push({ data: plain(data), target });
  win.URL = URL;
  if (options.panelUrl !== undefined) win.__MV_PANEL_URL = options.panelUrl;
  const native = options.native === undefined ? fakeNative() : options.native;
  if (native) win.__WEBHOST__ = { core: { invoke: native.invoke } };
  Object.assign(win, options.extra || {});
  vm.createContext(win);

  return {
    win,
    native,
    listeners,
    posted,
    replaced,
    run(text, filename = "page-script.js") {
      vm.runInContext(text, win, { filename });
    },
    // Delivers a message event to every registered message listener.
    message(event) {
      for (const l of listeners) if (l.type === "message") l.fn(event);
    },
  };
}

// Lets every pending promise callback (of both realms) run.
function settle() {
  return new Promise((resolve) => setImmediate(() => setImmediate(resolve)));
}

module.exports = {
  ROOT, PARTS_DIR, PANEL_URL, FakeStorage, fakeNative, fakeWindow, partText, plain,
  platformDomain, settle,
};
