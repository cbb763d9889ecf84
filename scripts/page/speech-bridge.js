// Speech bridge.
// The platform's panel pages and their frames post "morva.tts.speak",
// "morva.tts.stop" and "morva.tts.ping" to the frame above them and take a
// "morva.tts.pong" as the sign that native speech is there. In the shell the
// panel is the top frame, so these messages arrive on this very window: they
// are answered here with the native speech commands, for trusted origins only.
// Also marks the page as running inside the desktop shell.
(function () {
  "use strict";
  try {
    if (window.__MORVA_DESKTOP_BRIDGE_INSTALLED__) return;
    window.__MORVA_DESKTOP_BRIDGE_INSTALLED__ = true;
    window.__MORVA_DESKTOP__ = true;

    var PLATFORM_DOMAIN = "@MV_PLATFORM_DOMAIN@";
    var PREFIX = "morva.tts.";
    var MAX_TEXT = 400;
    var DEFAULT_LANG = "fa-IR";
    var DEFAULT_RATE = 1.0;
    var PromiseCtor = Promise;
    var URLCtor = URL;

    // Per document: whether availability was asked, and its answer.
    var probed = false;
    var available = false;

    function ignore() {}

    // The page API's invoke, or null when it is missing or throws.
    function invoke(command, args) {
      try {
        var api = window.__WEBHOST__;
        var core = api && api.core;
        if (!core || typeof core.invoke !== "function") return null;
        return core.invoke(command, args);
      } catch (e) {
        return null;
      }
    }

    // Fire and forget: a rejection is dropped here rather than left to surface
    // in the page as an unhandled rejection.
    function send(command, args) {
      var pending = invoke(command, args);
      if (pending) PromiseCtor.resolve(pending).then(ignore, ignore);
    }

    function isTrustedOrigin(origin) {
      if (origin === window.location.origin) return true;
      var host;
      try {
        host = new URLCtor(origin).hostname;
      } catch (e) {
        return false;
      }
      var suffix = "." + PLATFORM_DOMAIN;
      return host === PLATFORM_DOMAIN ||
             host.slice(-suffix.length) === suffix ||
             host === "localhost" || host === "127.0.0.1";
    }

    // Asked once per document; a probe asked while the first one runs sees
    // the answer as it stands (false).
    function probeNativeTts() {
      if (probed) return PromiseCtor.resolve(available);
      probed = true;
      var pending = invoke("tts_available", {});
      if (!pending) {
        available = false;
        return PromiseCtor.resolve(false);
      }
      return PromiseCtor.resolve(pending).then(function (value) {
        available = !!value;
        return available;
      }, function () {
        available = false;
        return false;
      });
    }

    function speak(data) {
      var text = typeof data.text === "string" ? data.text : "";
      text = text.slice(0, MAX_TEXT).trim();
      if (!text) return;
      var lang = typeof data.lang === "string" ? data.lang : DEFAULT_LANG;
      var rate = (typeof data.rate === "number" && data.rate > 0 && data.rate <= 2)
                 ? data.rate : DEFAULT_RATE;
      probeNativeTts().then(function (ok) {
        if (ok) send("tts_speak", { text: text, lang: lang, rate: rate });
      }).then(ignore, ignore);
    }

    function stop() {
      if (available) send("tts_stop", {});
    }

    function ping(event) {
      var source = event.source || window;
      var origin = event.origin;
      probeNativeTts().then(function (ok) {
        if (!ok) return;
        try {
          source.postMessage({ type: "morva.tts.pong" }, origin === "null" ? "*" : origin);
        } catch (e) {
          // The asking frame may be gone or refuse the message.
        }
      }).then(ignore, ignore);
    }

    function onMessage(event) {
      try {
        var data = event.data;
        if (!data || typeof data.type !== "string" || data.type.indexOf(PREFIX) !== 0) return;
        if (!isTrustedOrigin(event.origin)) return;
        if (data.type === "morva.tts.speak") speak(data);
        else if (data.type === "morva.tts.stop") stop();
        else if (data.type === "morva.tts.ping") ping(event);
      } catch (e) {
        // Nothing of a malformed message reaches the page.
      }
    }

    window.addEventListener("message", onMessage);
  } catch (e) {
    // The page runs on without the bridge.
  }
})();
