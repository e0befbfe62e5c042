// Browser globals the formatter bundle needs, over the host's native functions (__tarnwick*).
(() => {
  const g = globalThis;
  const encodeUtf8 = g.__tarnwickEncodeUtf8;
  const decodeUtf8 = g.__tarnwickDecodeUtf8;
  const now = g.__tarnwickNow;

  class TextEncoder {
    get encoding() { return "utf-8"; }
    encode(text = "") { return encodeUtf8(String(text)); }
    encodeInto(text, into) {
      const bytes = encodeUtf8(String(text));
      if (bytes.length <= into.length) {
        into.set(bytes);
        return { read: text.length, written: bytes.length };
      }
      // Whole characters only.
      let read = 0, written = 0;
      for (const ch of text) {
        const b = encodeUtf8(ch);
        if (written + b.length > into.length) break;
        into.set(b, written);
        written += b.length;
        read += ch.length;
      }
      return { read, written };
    }
  }
  class TextDecoder {
    constructor(label = "utf-8") {
      if (!/^utf-?8$/i.test(String(label))) throw new RangeError("Unsupported encoding: " + label);
    }
    get encoding() { return "utf-8"; }
    decode(input) {
      if (input === undefined) return "";
      const bytes = input instanceof ArrayBuffer ? new Uint8Array(input)
        : new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
      return decodeUtf8(bytes);
    }
  }
  g.TextEncoder = TextEncoder;
  g.TextDecoder = TextDecoder;

  // Timers run from the host's loop between JavaScript calls.
  const timers = new Map();
  let nextId = 1;
  function add(fn, ms, args, repeat) {
    const id = nextId++;
    const delay = Math.max(0, Number(ms) || 0);
    timers.set(id, { fn, args, at: now() + delay, delay, repeat });
    return id;
  }
  g.setTimeout = (fn, ms, ...args) => add(fn, ms, args, false);
  g.setInterval = (fn, ms, ...args) => add(fn, ms, args, true);
  g.clearTimeout = g.clearInterval = (id) => { timers.delete(id); };
  // Runs the earliest due timer; answers the milliseconds to the next one, 0 to call again at once, -1 when none.
  g.__tarnwickRunTimers = () => {
    if (timers.size === 0) return -1;
    let first = null, firstId = 0;
    for (const [id, t] of timers) {
      if (!first || t.at < first.at) { first = t; firstId = id; }
    }
    const wait = first.at - now();
    if (wait > 0) return wait;
    if (first.repeat) first.at = now() + first.delay; else timers.delete(firstId);
    if (typeof first.fn === "function") first.fn(...first.args);
    return 0;
  };
  if (typeof g.queueMicrotask !== "function") {
    g.queueMicrotask = (fn) => { Promise.resolve().then(fn); };
  }

  g.performance = { now, timeOrigin: Date.now() - now() };
  g.crypto = {
    getRandomValues(array) {
      const bytes = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
      bytes.set(g.__tarnwickRandomBytes(bytes.length));
      return array;
    },
  };

  // Enough of URL for the absolute URLs the bundles build (file paths, source names).
  class URL {
    constructor(url, base) {
      let text = String(url);
      const m = /^([a-zA-Z][a-zA-Z0-9+.-]*:)(\/\/([^/?#]*))?([^?#]*)(\?[^#]*)?(#.*)?$/.exec(text);
      if (!m) {
        if (base === undefined) throw new TypeError("Invalid URL: " + text);
        const b = new URL(base);
        const dir = text.startsWith("/") ? "" : b.pathname.replace(/[^/]*$/, "");
        return new URL(b.protocol + "//" + b.host + dir + text);
      }
      this.protocol = m[1].toLowerCase();
      this.host = this.hostname = m[3] || "";
      this.port = "";
      this.pathname = m[4] || (m[2] ? "/" : "");
      this.search = m[5] || "";
      this.hash = m[6] || "";
    }
    get origin() { return this.protocol === "file:" ? "null" : this.protocol + "//" + this.host; }
    get href() {
      return this.protocol + (this.host || this.protocol === "file:" ? "//" + this.host : "") + this.pathname + this.search + this.hash;
    }
    toString() { return this.href; }
    toJSON() { return this.href; }
  }
  g.URL = URL;

  const base64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  g.btoa = (s) => {
    let out = "";
    for (let i = 0; i < s.length; i += 3) {
      const n = (s.charCodeAt(i) << 16) | ((s.charCodeAt(i + 1) || 0) << 8) | (s.charCodeAt(i + 2) || 0);
      out += base64[n >> 18] + base64[(n >> 12) & 63] + (i + 1 < s.length ? base64[(n >> 6) & 63] : "=") +
        (i + 2 < s.length ? base64[n & 63] : "=");
    }
    return out;
  };
  g.atob = (s) => {
    s = String(s).replace(/[\s=]/g, "");
    let out = "", bits = 0, value = 0;
    for (const c of s) {
      const v = base64.indexOf(c);
      if (v < 0) throw new Error("Invalid character in base64 text");
      value = (value << 6) | v;
      bits += 6;
      if (bits >= 8) { bits -= 8; out += String.fromCharCode((value >> bits) & 255); }
    }
    return out;
  };

  const log = (...args) => g.__tarnwickLog(args.map((a) => (typeof a === "string" ? a : String(a))).join(" "));
  g.console = { log, info: log, warn: log, error: log, debug: log, trace: log };
})();
