// Installer bridge.
// The pages of the desktop program catalogue (below "/app/talvex-desktop")
// talk to an install bridge with postMessage on their own window: requests
// marked `morvaTalvex: 1` ask for the installed programs, start one, or
// download and install a package (and cancel that); replies marked
// `morvaTalvexReply: 1` carry the answers and, per install, its states and
// progress. The package is fetched by the page itself, with its cookies, and
// streamed to the shell in base64 chunks of at least 2 MiB, one chunk call at
// a time per install, while reading pauses; the shell writes, installs, lists
// and starts the programs. Nothing happens on any other page.
(function () {
  "use strict";
  try {
    var CATALOGUE_PATH = "/app/talvex-desktop";
    var pagePath = String(window.location.pathname);
    if (pagePath !== CATALOGUE_PATH && pagePath.indexOf(CATALOGUE_PATH + "/") !== 0) return;
    if (!window.__WEBHOST__ && !window.__WEBHOST_BRIDGE__) return;

    var PLATFORM_DOMAIN = "@MV_PLATFORM_DOMAIN@";
    var CHUNK_BYTES = 2 << 20;
    var PROGRESS_MS = 500;
    var SIZE_TOLERANCE = 4096;
    var PIECE = 0x8000;
    var PromiseCtor = Promise;
    var Uint8ArrayCtor = Uint8Array;
    var MapCtor = Map;
    var ErrorCtor = Error;
    var fromCharCode = String.fromCharCode;
    var nativeToBase64 = Uint8Array.prototype.toBase64;
    var toBase64 = typeof nativeToBase64 === "function" ? nativeToBase64 : null;
    // https, any depth of subdomains of the platform domain, no port, no
    // user part, then the path.
    var MORVA_ADDRESS = new RegExp("^https://([a-z0-9-]+\\.)*" +
                                   PLATFORM_DOMAIN.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + "/", "i");

    var origin = window.location.origin;
    // One entry per key of a running install: { cancelled, controller }.
    var jobs = new MapCtor();

    function ignore() {}

    function text(value) {
      try {
        return String(value);
      } catch (e) {
        return "";
      }
    }

    // A native error arrives as a plain string; errors of the page as objects.
    function reasonOf(error) {
      if (error !== null && typeof error === "object" && error.message !== undefined) return text(error.message);
      return text(error);
    }

    function now() {
      return Date.now();
    }

    // A native command through the page API, else the internal page bridge.
    function inv(command, args) {
      try {
        var api = window.__WEBHOST__;
        var target = api && api.core;
        if (!target || typeof target.invoke !== "function") {
          target = window.__WEBHOST_BRIDGE__;
          if (!target || typeof target.invoke !== "function") {
            return PromiseCtor.reject(new ErrorCtor("no shell"));
          }
        }
        return PromiseCtor.resolve(target.invoke(command, args === undefined ? {} : args));
      } catch (e) {
        return PromiseCtor.reject(e);
      }
    }

    function reply(fields) {
      var message = { morvaTalvexReply: 1 };
      for (var name in fields) message[name] = fields[name];
      try {
        window.postMessage(message, origin);
      } catch (e) {
        // The page is going away, or refuses the message.
      }
    }

    function state(key, value, extra) {
      var fields = { op: "state", key: key, state: value };
      for (var name in extra) fields[name] = extra[name];
      reply(fields);
    }

    // Standard base64 with padding. The engine's own encoder when it has one;
    // else one character per byte, built in pieces so that no call gets a
    // huge argument list, encoded as a whole.
    function b64(bytes) {
      if (toBase64) return toBase64.call(bytes);
      var parts = [];
      for (var i = 0; i < bytes.length; i += PIECE) {
        parts.push(fromCharCode.apply(null, bytes.subarray(i, i + PIECE)));
      }
      return window.btoa(parts.join(""));
    }

    function joined(pieces, length) {
      if (pieces.length === 1) return pieces[0];
      var bytes = new Uint8ArrayCtor(length);
      var at = 0;
      for (var i = 0; i < pieces.length; i++) {
        bytes.set(pieces[i], at);
        at += pieces[i].length;
      }
      return bytes;
    }

    function abortController() {
      try {
        var Ctor = window.AbortController;
        return typeof Ctor === "function" ? new Ctor() : null;
      } catch (e) {
        return null;
      }
    }

    // The last piece of the address's path, before any query; the key with
    // ".exe" when that is empty. The shell checks and cleans the name.
    function fileName(url, key) {
      var pieces = url.split("?")[0].split("/");
      var last = pieces[pieces.length - 1];
      return decodeURIComponent(last || key + ".exe");
    }

    function contentLength(response) {
      var headers = response.headers;
      var value = headers && typeof headers.get === "function" ? headers.get("content-length") : null;
      var length = value === null || value === undefined ? 0 : Number(value);
      return length === length ? length : 0;
    }

    // Only the job's own entry: a later install of the same key replaced it.
    function finish(key, job) {
      if (jobs.get(key) === job) jobs.delete(key);
    }

    function fail(key, job, error) {
      var cancelled = job.cancelled;
      finish(key, job);
      inv("morva_talvex_cancel", {}).then(ignore, ignore);
      state(key, cancelled ? "cancelled" : "failed", { reason: reasonOf(error) });
    }

    function install(data) {
      var key = data.key;
      var url = data.url === undefined || data.url === null ? "" : text(data.url);
      if (!MORVA_ADDRESS.test(url)) {
        state(key, "failed", { reason: "not a Morva address" });
        return;
      }
      var job = { cancelled: false, controller: abortController() };
      jobs.set(key, job);

      var size = data.size;
      var kind = data.kind === undefined || data.kind === null || data.kind === "" ? null : data.kind;
      var filename;
      try {
        filename = fileName(url, key);
      } catch (e) {
        fail(key, job, e);
        return;
      }
      state(key, "downloading");

      var total = 0;
      var received = 0;
      var pieces = [];
      var buffered = 0;
      var reportedAt = 0;
      var reportedReceived = 0;
      var reader = null;

      // Sends what the buffer holds as one chunk. A read piece can hold many
      // MiB when the page falls behind the network, more than the shell takes
      // in one call: more than two chunks' worth goes in slices of 2 MiB, one
      // call after the other, the last slice taking the rest (2 to 4 MiB).
      function flush() {
        if (!buffered) return PromiseCtor.resolve();
        var bytes = joined(pieces, buffered);
        pieces = [];
        buffered = 0;
        return send(bytes, 0);
      }

      function send(bytes, at) {
        var end = bytes.length - at > 2 * CHUNK_BYTES ? at + CHUNK_BYTES : bytes.length;
        var slice = at === 0 && end === bytes.length ? bytes : bytes.subarray(at, end);
        var sent = inv("morva_talvex_chunk", { data: b64(slice) });
        if (end === bytes.length) return sent;
        return sent.then(function () {
          if (job.cancelled) throw new ErrorCtor("cancelled");
          return send(bytes, end);
        });
      }

      function progress(rate, reportedTotal) {
        reply({ op: "progress", key: key, received: received, total: reportedTotal, rate: rate });
      }

      // Reads the body to its end; reading waits while a chunk is sent.
      function pump() {
        return new PromiseCtor(function (resolve, reject) {
          function next() {
            reader.read().then(function (step) {
              if (job.cancelled) throw new ErrorCtor("cancelled");
              if (step.done) {
                flush().then(resolve, reject);
                return;
              }
              var piece = step.value;
              pieces.push(piece);
              buffered += piece.length;
              received += piece.length;
              var at = now();
              var since = at - reportedAt;
              if (since >= PROGRESS_MS) {
                progress((received - reportedReceived) * 1000 / since, total);
                reportedAt = at;
                reportedReceived = received;
              }
              if (buffered >= CHUNK_BYTES) flush().then(next, reject);
              else next();
            }).then(null, reject);
          }
          next();
        });
      }

      PromiseCtor.resolve().then(function () {
        var init = { credentials: "include" };
        if (job.controller) init.signal = job.controller.signal;
        return window.fetch(url, init);
      }).then(function (response) {
        reportedAt = now();
        var status = response ? response.status : undefined;
        if (!(status >= 200 && status <= 299) || !response.body) throw new ErrorCtor("download " + status);
        total = contentLength(response) || size || 0;
        reader = response.body.getReader();
        return inv("morva_talvex_begin", { filename: filename, total: total || null });
      }).then(pump).then(function () {
        progress(0, total || received);
        state(key, "verifying");
        if (size && Math.abs(received - size) > SIZE_TOLERANCE) {
          throw new ErrorCtor("size differs from the catalogue");
        }
        state(key, "installing");
        return inv("morva_talvex_install", { kind: kind });
      }).then(function (outcome) {
        finish(key, job);
        if (outcome && outcome.exit === 0) {
          state(key, "installed", { path: outcome.path === undefined || outcome.path === null ? "" : text(outcome.path) });
        } else {
          var exit = outcome && outcome.exit !== undefined && outcome.exit !== null ? text(outcome.exit) : "?";
          state(key, "failed", { reason: "installer exit " + exit });
        }
      }, function (error) {
        fail(key, job, error);
      }).then(ignore, ignore);
    }

    function listInstalled(id) {
      inv("morva_talvex_installed", {}).then(function (apps) {
        reply({ op: "installed", id: id, apps: apps === undefined || apps === null ? [] : apps });
      }, function () {
        reply({ op: "installed", id: id, apps: [] });
      }).then(ignore, ignore);
    }

    function launch(data) {
      var path = data.path === undefined || data.path === null ? "" : text(data.path);
      inv("morva_talvex_launch", { path: path }).then(function () {
        reply({ op: "launched", id: data.id });
      }, function (error) {
        reply({ op: "launched", id: data.id, error: text(error) });
      }).then(ignore, ignore);
    }

    // The job notices and reports the cancel itself.
    function cancel(key) {
      var job = jobs.get(key);
      if (!job) return;
      job.cancelled = true;
      try {
        if (job.controller) job.controller.abort();
      } catch (e) {
        // The download ends as it may.
      }
    }

    function onMessage(event) {
      try {
        if (!event || event.source !== window) return;
        var data = event.data;
        if (data === null || data === undefined || data.morvaTalvex !== 1) return;
        var op = data.op;
        if (op === "hello") reply({ op: "hello", ok: true });
        else if (op === "installed") listInstalled(data.id);
        else if (op === "launch") launch(data);
        else if (op === "cancel") cancel(data.key);
        else if (op === "install") install(data);
      } catch (e) {
        // Nothing of a malformed request reaches the page.
      }
    }

    window.addEventListener("message", onMessage);
    reply({ op: "hello", ok: true });
  } catch (e) {
    // The page runs on without the bridge.
  }
})();
