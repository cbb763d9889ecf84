// Reads call messages for the host. Runs in the host's own script context:
// a message is a copy made as it left the page's process, so no page script
// can run while it is read. Texts come back well-formed (a lone surrogate
// becomes U+FFFD) and keys whole, NUL included. The arguments come back as
// JSON text; a long text travels beside it and stands in it as a marker.
//
// The expression evaluates to a function that takes the invocation key and
// the limits and returns the reader's two steps.
(function (key, maxValues, maxText, maxDepth) {
  "use strict";
  var MARK = "\u0000";    // starts a marker; a text that starts with it gets a second one
  var LONG = 1024;        // texts longer than this travel beside the JSON text
  var MAX_FAULT = 1024;   // the page's own reason why its arguments cannot travel
  var isArray = Array.isArray;
  var keys = Object.keys;
  var create = Object.create;
  var stringify = JSON.stringify;

  var TOO_MANY = "the arguments are too large: more than " + maxValues + " values";
  var TOO_LONG = "the arguments are too large: more than " + maxText + " characters of text";
  var TOO_DEEP = "the arguments are nested too deeply: more than " + maxDepth + " levels";

  function wellFormed(text) {
    return text.isWellFormed() ? text : text.toWellFormed();
  }

  function Over(reason) {
    this.reason = reason;
  }

  // The command name of a message that carries the key, after a mark that
  // says whether the message carries a payload ("+") or none ("-"); null
  // for a message without the key, false for a name over the text limit.
  function head(message) {
    if (message === null || typeof message !== "object" || message.key !== key) return null;
    var mark = message.args === undefined && message.bytes === undefined && message.fault === undefined ? "-" : "+";
    var cmd = message.cmd;
    if (typeof cmd !== "string") return mark;
    return cmd.length > maxText ? false : mark + wellFormed(cmd);
  }

  function readArgs(args) {
    var values = maxValues;
    var text = maxText;
    var long = [];

    function copy(value, depth) {
      if (--values < 0) throw new Over(TOO_MANY);
      switch (typeof value) {
        case "string":
          if ((text -= value.length) < 0) throw new Over(TOO_LONG);
          value = wellFormed(value);
          if (value.length > LONG) {
            long.push(value);
            return MARK + (long.length - 1);
          }
          return value.charAt(0) === MARK ? MARK + value : value;
        case "number":
        case "boolean":
          return value;
        case "object":
          break;
        default:
          return undefined;  // left out of objects, null in arrays, as in JSON
      }
      if (value === null) return null;
      if (depth >= maxDepth) throw new Over(TOO_DEEP);
      if (isArray(value)) {
        var length = value.length;
        if (length > values) throw new Over(TOO_MANY);
        var list = new Array(length);
        for (var i = 0; i < length; i++) list[i] = copy(value[i], depth + 1);
        return list;
      }
      var names = keys(value);
      var object = create(null);
      for (var n = 0; n < names.length; n++) {
        var name = names[n];
        if ((text -= name.length) < 0) throw new Over(TOO_LONG);
        object[wellFormed(name)] = copy(value[name], depth + 1);
      }
      return object;
    }

    try {
      var copied = copy(args, 0);
      var json = copied === undefined ? "null" : stringify(copied);
      if (long.length === 0) return json;
      long.unshift(json);
      return long;
    } catch (error) {
      if (error instanceof Over) return [null, error.reason];
      throw error;
    }
  }

  // The payload of a call that passed the access check:
  //   "<json>"                  the arguments, with no long texts
  //   ["<json>", long texts...] the arguments and the texts their markers name
  //   [null, "<error>"]         the arguments cannot be taken
  //   [false, "<bytes text>"]   raw bytes, one character per byte
  function body(message) {
    if (typeof message.fault === "string") {
      return [null, wellFormed(message.fault.slice(0, MAX_FAULT))];
    }
    var bytes = message.bytes;
    if (typeof bytes === "string") {
      if (bytes.length > maxText) return [null, "the bytes payload is too large: more than " + maxText + " bytes"];
      return [false, bytes];
    }
    return readArgs(message.args);
  }

  return { head: head, body: body };
})
