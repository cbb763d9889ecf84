// The page side of the command bridge. Injected by the host at document start
// into the top frame of every page, before any other script. The invocation
// key lives only in this closure: a message without it is dropped natively.
(function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.webhost;
  if (!channel || window.__WEBHOST_BRIDGE__) return;

  var KEY = "@WEBHOST_KEY@";
  var post = channel.postMessage.bind(channel);
  var defineProperty = Object.defineProperty;
  var freeze = Object.freeze;
  var PromiseCtor = Promise;
  var ArrayBufferCtor = ArrayBuffer;
  var Uint8ArrayCtor = Uint8Array;
  var isView = ArrayBuffer.isView;
  var fromCharCode = String.fromCharCode;
  var apply = Reflect.apply;

  // Typed arrays do not survive the trip out of the web process: bytes go as
  // a text of one character per byte.
  function byteText(view) {
    var parts = [];
    for (var i = 0; i < view.length; i += 0x8000) {
      parts.push(apply(fromCharCode, null, view.subarray(i, i + 0x8000)));
    }
    return parts.join("");
  }

  function bytesOf(args) {
    if (args instanceof ArrayBufferCtor) return new Uint8ArrayCtor(args);
    if (isView(args)) return new Uint8ArrayCtor(args.buffer, args.byteOffset, args.byteLength);
    return null;
  }

  function invoke(cmd, args) {
    var bytes = bytesOf(args);
    var message = bytes ? { key: KEY, cmd: String(cmd), bytes: byteText(bytes) }
                        : { key: KEY, cmd: String(cmd), args: args === undefined ? {} : args };
    return new PromiseCtor(function (resolve, reject) {
      post(message).then(function (reply) {
        if (reply && reply.ok === true) resolve(reply.value);
        else reject(reply ? reply.error : "no reply");
      }, function (error) {
        reject(String(error && error.message ? error.message : error));
      });
    });
  }

  var listeners = Object.create(null);
  var nextListener = 1;

  function deliver(event, ids, payload) {
    for (var i = 0; i < ids.length; i++) {
      var handler = listeners[ids[i]];
      if (!handler) continue;
      try {
        handler({ event: event, id: ids[i], payload: payload });
      } catch (error) {
        setTimeout(function () { throw error; });
      }
    }
  }

  function unlisten(event, id) {
    delete listeners[id];
    return invoke("plugin:event|unlisten", { event: event, eventId: id });
  }

  function listen(event, handler) {
    var id = nextListener++;
    listeners[id] = handler;
    return invoke("plugin:event|listen", { event: event, handler: id }).then(function () {
      return function () { return unlisten(event, id); };
    }, function (error) {
      delete listeners[id];
      throw error;
    });
  }

  var bridge = {};
  defineProperty(bridge, "invoke", { value: invoke, enumerable: true });
  defineProperty(bridge, "__deliver", { value: deliver });
  defineProperty(window, "__WEBHOST_BRIDGE__", { value: freeze(bridge) });

  if ("@WEBHOST_PAGE_API@" !== "on") return;
  var api = {
    core: freeze({ invoke: invoke }),
    event: freeze({
      listen: listen,
      unlisten: unlisten,
      emit: function (event, payload) {
        return invoke("plugin:event|emit", { event: event, payload: payload === undefined ? null : payload });
      },
      emitTo: function (target, event, payload) {
        return invoke("plugin:event|emit_to",
                      { target: target, event: event, payload: payload === undefined ? null : payload });
      }
    })
  };
  defineProperty(window, "__WEBHOST__", { value: freeze(api), enumerable: true });
})();
