// Arguments of the package's functions: their types, and the options
// (camelCase) as the zuv_options the library takes.  Names, values and
// defaults are the Python package's.

const UNMAPPED = { replace: 0, geta: 0, question: 1, ncr: 2, xmlcharrefreplace: 2, strict: 3, ignore: 4 };
const PROFILES = { whatwg: 0, jis: 1 };
// As the zuv command and the Python package: detection with the extended
// codes, which reads real text best.
const EXTENDED_DEFAULT = true;


function typeName(v) {
  if (v === null) return "null";
  if (typeof v === "object") return (v.constructor && v.constructor.name) || "object";
  return typeof v;
}
function bytesArg(data, what = "data") {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  throw new TypeError(
    `zuv: ${what} must be a Uint8Array, an ArrayBuffer or another ArrayBuffer view, not ${typeName(data)}`,
  );
}
const OPTION_KEYS = {
  convert: ["extended", "noKana", "substitute", "profile", "errors", "detectUtf8"],
  detect: ["extended", "noKana", "detectUtf8"],
  decode: ["extended", "noKana", "profile", "errors", "detectUtf8"],
  encode: ["substitute", "profile", "errors"],
};
const ERRORS_VALID = {
  convert: ["replace", "strict", "ignore", "question", "ncr", "geta"],
  detect: [],
  decode: ["strict", "replace", "ignore"],
  encode: ["strict", "replace", "ignore", "question", "ncr"],
};
function flagArg(v, key, dflt) {
  if (v === undefined) return dflt ? 1 : 0;
  if (v === true || v === false) return v ? 1 : 0;
  throw new TypeError(`zuv: option ${key} must be true or false, not ${typeName(v)} ${String(v)}`);
}
function choiceArg(v, key, valid, dflt) {
  if (v === undefined) return dflt;
  if (typeof v !== "string") throw new TypeError(`zuv: option ${key} must be a string, not ${typeName(v)}`);
  if (!valid.includes(v))
    throw new RangeError(
      `zuv: option ${key} must be one of ${valid.map((s) => `"${s}"`).join(", ")}, not ${JSON.stringify(v)}`,
    );
  return v;
}
// The options of a call (use: convert, detect, decode, encode), checked,
// as the fields of the zuv_options the library takes (core.js writes them).
function optionsArg(options, use) {
  if (options === undefined || options === null) options = {};
  if (typeof options !== "object")
    throw new TypeError(`zuv: options must be an object, not ${typeName(options)}`);
  const keys = OPTION_KEYS[use];
  for (const k of Object.keys(options))
    if (!keys.includes(k) && options[k] !== undefined)
      throw new TypeError(`zuv: ${use}() has no option ${JSON.stringify(k)}; its options: ${keys.join(", ")}`);
  const errorsDefault = use === "convert" ? "replace" : "strict";
  const errors = choiceArg(options.errors, "errors", ERRORS_VALID[use], errorsDefault);
  return {
    extended: flagArg(options.extended, "extended", EXTENDED_DEFAULT),
    noKana: flagArg(options.noKana, "noKana", false),
    substitute: flagArg(options.substitute, "substitute", false),
    profile: PROFILES[choiceArg(options.profile, "profile", Object.keys(PROFILES), "whatwg")],
    unmapped: use === "detect" ? 0 : UNMAPPED[errors],
    detectUtf8: flagArg(options.detectUtf8, "detectUtf8", true),
  };
}
