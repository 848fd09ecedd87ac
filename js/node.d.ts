// Type declarations of zuv/node: Node's Transform streams.
import { Transform, TransformOptions } from "node:stream";
import { ConvertOptions, Converter, DecodeOptions, Decoder, EncodingName } from "./index.js";

/** Bytes to bytes in another encoding, over the library's stream. */
export class ConvertTransform extends Transform {
  constructor(to: EncodingName, from?: EncodingName, options?: ConvertOptions, streamOptions?: TransformOptions);
  readonly converter: Converter;
}

/** Bytes to strings: the readable side gives strings. */
export class DecodeTransform extends Transform {
  constructor(encoding?: EncodingName, options?: DecodeOptions, streamOptions?: TransformOptions);
  readonly decoder: Decoder;
}

declare const zuvNode: { ConvertTransform: typeof ConvertTransform; DecodeTransform: typeof DecodeTransform };
export default zuvNode;
