// The page side of the command bridge. Injected by the host at document start
// into the top frame of every page, before any other script. The invocation
// key lives only in this closure: a message without it is dropped natively.
(function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.webhost;
  if (!channel || window.__WEBHOST_BRIDGE__) return;

  var KEY = "@WEBHOST_KEY@";
  // The host takes no more than this in one call (the same limits as its
  // reader of call messages).
  var MAX_VALUES = @WEBHOST_MAX_VALUES@;
  var MAX_TEXT = @WEBHOST_MAX_TEXT@;
  var MAX_DEPTH = @WEBHOST_MAX_DEPTH@;
  var MAX_FAULT = 1024;
  var post = channel.postMessage.bind(channel);
  var defineProperty = Object.defineProperty;
  var freeze = Object.freeze;
  var create = Object.create;
  var objectKeys = Object.keys;
  var isArray = Array.isArray;
  var ArrayCtor = Array;
  var StringCtor = String;
  var then = Promise.prototype.then;
  var rejectedPromise = Promise.reject.bind(Promise);
  var parseJson = JSON.parse;
  var ArrayBufferCtor = ArrayBuffer;
  var Uint8ArrayCtor = Uint8Array;
  var isView = ArrayBuffer.isView;
  var fromCharCode = String.fromCharCode;
  var apply = Reflect.apply;

  // Why a call's arguments cannot travel. The message then carries the
  // reason instead of them: the host answers the call with it once the
  // access check has let the call through.
  function Fault(reason) {
    this.reason = reason;
  }

  function tooMany() {
    return new Fault("the arguments are too large: more than " + MAX_VALUES + " values");
  }

  function tooLong() {
    return new Fault("the arguments are too large: more than " + MAX_TEXT + " characters of text");
  }

  // The text of why the arguments (or the name) of a call cannot be sent.
  function describe(error, what) {
    if (error instanceof Fault) return error.reason;
    try {
      var text = error !== null && typeof error === "object" && "message" in error ? error.message : error;
      return what + " cannot be sent: " + StringCtor(text);
    } catch (e) {
      return what + " cannot be sent";
    }
  }

  // The arguments as plain data, read as JSON reads them: members that are
  // undefined, functions or symbols are left out of objects and are null in
  // arrays. The engine can carry nothing else out of the page: it drops a
  // message holding anything else (a Proxy, a function, nesting deeper than
  // it walks) without an answer.
  function plainCopy(args) {
    // Counters of this copy alone: a getter may make another call meanwhile.
    var valuesLeft = MAX_VALUES;
    var textLeft = MAX_TEXT;
    function copy(value, depth) {
      if (--valuesLeft < 0) throw tooMany();
      switch (typeof value) {
        case "string":
          if ((textLeft -= value.length) < 0) throw tooLong();
          return value;
        case "number":
        case "boolean":
          return value;
        case "bigint":
          throw new Fault("the arguments cannot be sent: a BigInt is not JSON");
        case "object":
          break;
        default:
          return undefined;
      }
      if (value === null) return null;
      if (depth >= MAX_DEPTH) {
        throw new Fault("the arguments are nested too deeply: more than " + MAX_DEPTH + " levels");
      }
      if (isArray(value)) {
        var length = value.length;
        if (length > valuesLeft) throw tooMany();
        var list = new ArrayCtor(length);
        for (var i = 0; i < length; i++) {
          var element = copy(value[i], depth + 1);
          list[i] = element === undefined ? null : element;
        }
        return list;
      }
      var names = objectKeys(value);
      var object = create(null);
      for (var n = 0; n < names.length; n++) {
        var name = names[n];
        if ((textLeft -= name.length) < 0) throw tooLong();
        var member = copy(value[name], depth + 1);
        if (member !== undefined) object[name] = member;
      }
      return object;
    }
    var copied = copy(args, 0);
    return copied === undefined ? null : copied;
  }

  function isEmptyObject(value) {
    return value !== null && typeof value === "object" && !isArray(value) && objectKeys(value).length === 0;
  }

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

  // The message of one call. It always carries the command name, so that
  // the access check comes first also for arguments that cannot travel.
  function messageOf(cmd, args) {
    var name;
    try {
      name = StringCtor(cmd);
    } catch (error) {
      throw new Fault(describe(error, "the command name"));
    }
    if (name.length > MAX_TEXT) {
      throw new Fault("the command name is too long: more than " + MAX_TEXT + " characters");
    }
    // Without a prototype, no setter of the page's sees the message (and the key).
    var message = create(null);
    message.key = KEY;
    message.cmd = name;
    try {
      var bytes = bytesOf(args);
      if (bytes && bytes.length > MAX_TEXT) {
        message.fault = "the bytes payload is too large: more than " + MAX_TEXT + " bytes";
      } else if (bytes) {
        message.bytes = byteText(bytes);
      } else {
        var copied = args === undefined ? null : plainCopy(args);
        // No arguments at all travel as none: the host reads nothing then.
        if (args !== undefined && !isEmptyObject(copied)) message.args = copied;
      }
    } catch (error) {
      message.fault = describe(error, "the arguments").slice(0, MAX_FAULT);
    }
    return message;
  }

  // The host answers a call with the command's value, or refuses it with
  // its error text written as JSON, which keeps every character of it.
  function errorText(error) {
    var text = error !== null && typeof error === "object" ? error.message : error;
    if (typeof text === "string" && text.charAt(0) === "\"") {
      try {
        var parsed = parseJson(text);
        if (typeof parsed === "string") return parsed;
      } catch (e) {
        // not the host's own text
      }
    }
    return StringCtor(text);
  }

  function refused(error) {
    throw errorText(error);
  }

  function invoke(cmd, args) {
    var message;
    try {
      message = messageOf(cmd, args);
    } catch (error) {
      return rejectedPromise(describe(error, "the call"));
    }
    try {
      return apply(then, post(message), [undefined, refused]);
    } catch (error) {
      return rejectedPromise(describe(error, "the call"));
    }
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
