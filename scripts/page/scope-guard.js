// Launcher scope guard.
// Each window shows its own panel. When the top frame lands, on the start
// address's origin and outside its own panel, on the launcher entry page or on
// a page that the launcher led to, it is sent back to the start address.
// Sign-in and hand-off addresses, other origins, the own panel and child
// frames are left alone. A bounce limiter (session storage, or the `mvb`
// query key when storage cannot be used) stops endless back and forth.
// Each document is judged once, at document start.
(function () {
  "use strict";
  try {
    if (window.__MV_SCOPE_GUARD__) return;

    var KEEP_PARAMS = ["auth", "next", "redirect", "share", "morva_sso", "signin", "login", "ticket"];
    var LAUNCHER_ENTRIES = ["", "/", "/index.html", "/index.htm", "/home"];
    var BROWSER_PANEL = "/app/browser";
    var BOUNCE_KEY = "morva.scope.bounce";
    var MAX_BOUNCES = 3;
    var RUN_WINDOW_MS = 15000;
    var MAX_FALLBACK_BOUNCES = 2;
    var URLCtor = URL;

    function parse(text) {
      try {
        return new URLCtor(text);
      } catch (e) {
        return null;
      }
    }

    // Scheme, host and port; also for addresses whose origin is opaque.
    function sameOrigin(a, b) {
      return a.protocol === b.protocol && a.hostname === b.hostname && a.port === b.port;
    }

    function isLauncherEntry(path) {
      return LAUNCHER_ENTRIES.indexOf(path) !== -1;
    }

    // Where to send the window back to, or "" to leave it where it is.
    // Pure: reads no storage and navigates nowhere.
    function scopeTarget(startUrl, currentUrl, referrer) {
      var start = parse(startUrl);
      var here = parse(currentUrl);
      if (!start || !here) return "";
      if (!sameOrigin(start, here)) return "";
      var panel = /^\/app\/([^\/]+)/.exec(start.pathname);
      if (!panel) return "";
      var panelPath = "/app/" + panel[1];
      if (panelPath === BROWSER_PANEL) return "";
      var path = here.pathname;
      if (path === panelPath || path.indexOf(panelPath + "/") === 0) return "";
      for (var i = 0; i < KEEP_PARAMS.length; i++) {
        if (here.searchParams.has(KEEP_PARAMS[i])) return "";
      }
      if (isLauncherEntry(path)) return start.href;
      if (referrer) {
        var from = parse(referrer);
        if (from && sameOrigin(start, from) && isLauncherEntry(from.pathname)) return start.href;
      }
      return "";
    }

    window.__MV_SCOPE_GUARD__ = true;
    window.__mvScopeTarget = scopeTarget;

    function readReferrer() {
      try {
        var referrer = window.document.referrer;
        return referrer ? String(referrer) : "";
      } catch (e) {
        return "";
      }
    }

    // Without session storage the count travels in the address itself.
    function fallbackBounce(current, target) {
      var seen = 0;
      var carried = /[?&]mvb=(\d+)/.exec(current);
      if (carried) seen = Number(carried[1]) | 0;
      if (seen >= MAX_FALLBACK_BOUNCES) return;
      try {
        var next = new URLCtor(target);
        next.searchParams.set("mvb", String(seen + 1));
        window.location.replace(next.href);
      } catch (e) {
        // Stay on the page.
      }
    }

    if (window.top !== window) return;
    var startUrl = window.__MV_PANEL_URL;
    if (typeof startUrl !== "string" || !startUrl) return;
    var current = String(window.location.href);
    var target = scopeTarget(startUrl, current, readReferrer());
    if (!target) return;

    var now = Date.now();
    try {
      var storage = window.sessionStorage;
      var count = 0;
      var stored = storage.getItem(BOUNCE_KEY);
      if (typeof stored === "string" && stored !== "") {
        var record = JSON.parse(stored);
        if (record && typeof record === "object" && typeof record.t === "number" &&
            now - record.t < RUN_WINDOW_MS && typeof record.n === "number") {
          count = record.n | 0;
        }
      }
      if (count >= MAX_BOUNCES) return;
      storage.setItem(BOUNCE_KEY, JSON.stringify({ n: count + 1, t: now }));
    } catch (e) {
      fallbackBounce(current, target);
      return;
    }
    window.location.replace(target);
  } catch (e) {
    // The page is left as it is.
  }
})();
