// Type declarations of the zuv package (dist/index.mjs, dist/index.cjs).

/** Encoding names: zuv's own (AUTO, EUC, SJIS, DEC, JIS, JIS8, JISI, UTF-8 and
 * JIS outputs with a sequence pair such as JISBB) or labels (Shift_JIS, CP932,
 * EUC-JP, ISO-2022-JP, ..., UTF-16LE, UTF-16BE, UTF-16), letter case ignored;
 * names() lists them.  As input "UTF-16" reads the order of a byte order
 * mark, which it drops, and little-endian without one; UTF-16LE and
 * UTF-16BE keep a mark as U+FEFF.  As output "UTF-16" writes a byte order
 * mark and little-endian.  Each unpaired surrogate, and what the end of the
 * text cuts, is one invalid sequence.
 *
 * Where a text ends: named AUTO or by zuv's own names, at its first NUL or
 * 0xFF byte, as in the C library; named by a label, a Unicode name, or in
 * UTF-16 found by its byte order mark (AUTO and EUC, with detectUtf8), only
 * at its end: a NUL is a character and 0xFF an invalid sequence. */
export type EncodingName = string;

/** The standard names detect() gives. */
export type StandardName =
  | "ASCII"
  | "ISO-2022-JP"
  | "EUC-JP"
  | "DEC"
  | "SHIFT_JIS"
  | "ISO-2022-JP-JIS8"
  | "UNKNOWN"
  | "UTF-8"
  | "UTF-16LE"
  | "UTF-16BE";

export interface DetectOptions {
  /** Detection also accepts DEC Kanji, EUC SS3 and C1 bytes, and Shift_JIS
   * user-defined leads (default true, as the zuv command). */
  extended?: boolean;
  /** Detection assumes the text has no half-width kana (default false). */
  noKana?: boolean;
  /** AUTO also recognises UTF-8, and UTF-16 by its byte order mark
   * (default true). */
  detectUtf8?: boolean;
}

export interface ConvertOptions extends DetectOptions {
  /** Supplementary-plane characters become a white square, invalid kana a
   * middle dot (default false). */
  substitute?: boolean;
  /** The Unicode mapping: "whatwg" (default: as browsers and CP932) or
   * "jis" (plain JIS X 0208 / 0212). */
  profile?: "whatwg" | "jis";
  /** A character the output has no form for, and invalid input: "replace"
   * (default: U+FFFD in UTF-8, the geta mark in the others; "geta" is the
   * same), "question" ("?"), "ncr" ("&#N;"), "ignore" (left out, but
   * counted), or "strict" (a RangeError). */
  errors?: "replace" | "geta" | "question" | "ncr" | "ignore" | "strict";
}

export interface DecodeOptions extends DetectOptions {
  profile?: "whatwg" | "jis";
  /** "strict" (default: a RangeError), "replace" (U+FFFD) or "ignore". */
  errors?: "strict" | "replace" | "ignore";
}

export interface EncodeOptions {
  substitute?: boolean;
  profile?: "whatwg" | "jis";
  /** "strict" (default: a RangeError), "replace" (the geta mark),
   * "ignore", "question" or "ncr". */
  errors?: "strict" | "replace" | "ignore" | "question" | "ncr";
}

/** What the library replaced. */
export interface Report {
  /** Characters written as replacements. */
  replaced: number;
  /** Byte offset in the input of the first of them. */
  firstReplaced: number;
  /** Bytes of input that made it. */
  firstLength: number;
  /** errors "strict" stopped the text there. */
  stopped: boolean;
  /** Supplementary characters written as FC FC in Shift_JIS output. */
  unwritable: number;
  /** What the first was: 1 an invalid sequence, 2 a character the output
   * cannot hold; 0 for none. */
  firstKind: number;
}

export interface ConvertResult extends Report {
  output: Uint8Array;
  /** The result code (a CODE_ value). */
  code: number;
  /** Its standard name. */
  encoding: StandardName;
}

/** A strict error: a RangeError with the byte offset (decode, convert) or the
 * string index (encode) of what stopped it. */
export interface ConversionError extends RangeError {
  offset?: number;
  /** Bytes of input that stopped it. */
  length?: number;
  index?: number;
  /** convert(): the output up to the error. */
  output?: Uint8Array;
  /** convert(): "invalid" (input) or "unmappable" (no form in the output). */
  kind?: "invalid" | "unmappable";
}

export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

/** The standard name of the encoding the bytes are taken to be in. */
export function detect(data: Bytes, options?: DetectOptions): StandardName;
/** The CODE_ value of that encoding. */
export function detectCode(data: Bytes, options?: DetectOptions): number;
/** The bytes converted from `from` (default "AUTO": detected) to `to`. A text
 * named AUTO or by zuv's own names ends at its first NUL or 0xFF byte, as in
 * the C library (see EncodingName). */
export function convert(data: Bytes, to: EncodingName, from?: EncodingName, options?: ConvertOptions): Uint8Array;
/** convert() with the result code and the report. */
export function convertResult(
  data: Bytes,
  to: EncodingName,
  from?: EncodingName,
  options?: ConvertOptions,
): ConvertResult;
/** The text of the bytes as a string.  NUL bytes are kept whatever the name:
 * where the library ends a text at NUL or 0xFF (AUTO and zuv's own names),
 * the reading goes on after it, a NUL U+0000 and 0xFF an invalid byte. */
export function decode(data: Bytes, encoding?: EncodingName, options?: DecodeOptions): string;
/** The string in the encoding, whole: NUL characters kept, one byte order
 * mark for "UTF-16" (none for an empty string), JIS forms end in ASCII.  A
 * leading U+FEFF is dropped, as UTF-8 input drops a byte order mark. */
export function encode(text: string, encoding: EncodingName, options?: EncodeOptions): Uint8Array;

export interface NameEntry {
  name: string;
  input: boolean;
  output: boolean;
  /** As input, exactly that encoding: no detection. */
  exact: boolean;
  /** zuv's own name, not a label. */
  own: boolean;
}
/** The library's table of names. */
export function names(): NameEntry[];
/** zuv's name of a result code ("EUC", "SJIS", ...). */
export function codeName(code: number): string | null;
/** The standard name of a result code, as detect() gives it. */
export function standardName(code: number): StandardName | null;

export interface StreamInfo extends Report {
  /** Text offset of the next byte the stream expects. */
  offset: number;
  /** A NUL or 0xFF ended the text, at endAt (never for a text named
   * exactly). */
  ended: boolean;
  endAt: number;
  /** A line too long to hold was decided at decidedAt. */
  decided: boolean;
  decidedAt: number;
}

/** A conversion in chunks: the output of convert() on the whole text, however
 * it is split (but for UTF-8 detection, decided on the first 8 KiB of lines
 * with 8-bit bytes). */
export class Converter {
  constructor(to: EncodingName, from?: EncodingName, options?: ConvertOptions);
  feed(chunk: Bytes): Uint8Array;
  /** Ends the text: the rest of the output; frees the stream. */
  finish(): Uint8Array;
  /** The result code once finished, else null. */
  readonly code: number | null;
  readonly encoding: StandardName | null;
  info(): StreamInfo | null;
  /** Frees the stream without finishing. */
  close(): void;
}

/** decode() in chunks: the same string however the text is split (but for
 * UTF-8 detection).  Named AUTO or by zuv's own names, a first chunk of one
 * byte that may start a UTF-16 byte order mark gives "" and waits for the
 * next. */
export class Decoder {
  constructor(encoding?: EncodingName, options?: DecodeOptions);
  readonly encoding: EncodingName;
  /** The text of the chunk; without {stream: true} the text ends. */
  decode(chunk?: Bytes, options?: { stream?: boolean }): string;
}

/** Bytes to strings, as TextDecoderStream. */
export class DecoderStream {
  constructor(encoding?: EncodingName, options?: DecodeOptions);
  readonly encoding: EncodingName;
  readonly readable: ReadableStream<string>;
  readonly writable: WritableStream<Bytes>;
}

/** Bytes to bytes over the library's stream. */
export class ConvertStream {
  constructor(to: EncodingName, from?: EncodingName, options?: ConvertOptions);
  readonly converter: Converter;
  readonly readable: ReadableStream<Uint8Array>;
  readonly writable: WritableStream<Bytes>;
}

export const CODE_ASCII: 0x000;
export const CODE_JIS: 0x002;
export const CODE_EUC: 0x010;
export const CODE_DEC: 0x020;
export const CODE_SJIS: 0x040;
export const CODE_JIS8: 0x080;
export const CODE_UNKNOWN: 0x100;
export const CODE_UTF8: 0x200;
export const CODE_UTF16LE: 0x400;
export const CODE_UTF16BE: 0x800;
export const EXTENDED_DEFAULT: true;

declare const zuv: {
  detect: typeof detect;
  detectCode: typeof detectCode;
  convert: typeof convert;
  convertResult: typeof convertResult;
  decode: typeof decode;
  encode: typeof encode;
  names: typeof names;
  codeName: typeof codeName;
  standardName: typeof standardName;
  Converter: typeof Converter;
  Decoder: typeof Decoder;
  DecoderStream: typeof DecoderStream;
  ConvertStream: typeof ConvertStream;
};
export default zuv;
