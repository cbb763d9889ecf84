"use strict";

// The assembled page script: the build's output when MV_PAGE_SCRIPT names it,
// else assembled here by the build's own assembly step.
const test = require("node:test");
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const vm = require("node:vm");
const { PANEL_URL, ROOT, fakeWindow, partText, settle } = require("./support/page.js");

const PARTS = ["speech-bridge.js", "scope-guard.js", "installer-bridge.js"];

function assembled() {
  if (process.env.MV_PAGE_SCRIPT) return fs.readFileSync(process.env.MV_PAGE_SCRIPT, "utf8");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "page-script-"));
  try {
    const out = path.join(dir, "page-script.js");
    const run = spawnSync("cmake", ["-DOUT=" + out, "-P", path.join(ROOT, "scripts", "assemble-page-script.cmake")],
                          { encoding: "utf8" });
    if (run.error) return null;
    assert.equal(run.status, 0, run.stderr);
    return fs.readFileSync(out, "utf8");
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const SCRIPT = assembled();
const skip = SCRIPT === null ? "cmake is not available to assemble the script" : false;

function initScript(panelUrl, bootLang) {
  return `window.__MV_PANEL_URL=${JSON.stringify(panelUrl)};\nwindow.__MV_BOOT_LANG=${JSON.stringify(bootLang)};\n`;
}

test("holds every part whole, in order, each led by its comment block", { skip }, () => {
  let at = 0;
  for (const name of PARTS) {
    const text = partText(name);
    assert.match(text, /^\/\/ .+\n/, `${name} begins with its comment block`);
    const found = SCRIPT.indexOf(text, at);
    assert.ok(found >= at, `${name} follows the part before it`);
    at = found + text.length;
  }
  assert.equal(SCRIPT.slice(at), "", "nothing follows the last part");
  assert.doesNotMatch(SCRIPT, /@MV_[A-Z_]+@/);
});

test("parses as strict-mode script", { skip }, () => {
  assert.doesNotThrow(() => new vm.Script('"use strict";\n' + SCRIPT));
  assert.doesNotThrow(() => new vm.Script(SCRIPT));
});

test("after the init script globals, sets only the page globals of its parts", { skip }, async () => {
  const page = fakeWindow({ href: "https://console.morva.io/" });
  const before = new Set(Object.keys(page.win));
  page.run(initScript(PANEL_URL, "fa") + SCRIPT);
  const added = Object.keys(page.win).filter((k) => !before.has(k)).sort();
  assert.deepEqual(added, ["__MORVA_DESKTOP_BRIDGE_INSTALLED__", "__MORVA_DESKTOP__", "__MV_BOOT_LANG",
                           "__MV_PANEL_URL", "__MV_SCOPE_GUARD__", "__mvScopeTarget"]);
  assert.equal(page.win.__MORVA_DESKTOP__, true);
  assert.deepEqual(page.replaced, [PANEL_URL], "the scope guard ran");
  assert.equal(page.listeners.length, 1, "the speech bridge listens");

  page.run(initScript(PANEL_URL, "fa") + SCRIPT);
  assert.equal(page.listeners.length, 1);
  assert.equal(page.replaced.length, 1);
  await settle();
});

test("on the catalogue page the installer bridge starts too, and sets no page global", { skip }, async () => {
  const catalogue = "https://console.morva.io/app/talvex-desktop";
  const page = fakeWindow({ href: catalogue });
  const before = new Set(Object.keys(page.win));
  page.run(initScript(catalogue, "fa") + SCRIPT);
  const added = Object.keys(page.win).filter((k) => !before.has(k)).sort();
  assert.deepEqual(added, ["__MORVA_DESKTOP_BRIDGE_INSTALLED__", "__MORVA_DESKTOP__", "__MV_BOOT_LANG",
                           "__MV_PANEL_URL", "__MV_SCOPE_GUARD__", "__mvScopeTarget"]);
  assert.deepEqual(page.listeners.map((l) => l.type), ["message", "message"]);
  assert.deepEqual(page.posted, [{ data: { morvaTalvexReply: 1, op: "hello", ok: true }, target: "https://console.morva.io" }]);
  assert.deepEqual(page.replaced, []);
  await settle();
});

test("never throws into a page that lacks what it uses", { skip }, () => {
  const bare = vm.createContext({});
  vm.runInContext("var window = this;", bare);
  assert.doesNotThrow(() => vm.runInContext(SCRIPT, bare));
  const odd = vm.createContext({});
  vm.runInContext('var window = this; window.__MV_PANEL_URL = "https://console.morva.io/app/market";', odd);
  assert.doesNotThrow(() => vm.runInContext(SCRIPT, odd));
});
