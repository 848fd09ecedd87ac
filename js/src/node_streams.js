// Node's stream.Transform over the package's Converter and Decoder: bytes
// to bytes, and bytes to strings.

/** Bytes to bytes in another encoding, over the library's stream. */
class ConvertTransform extends Transform {
  constructor(to, from = "AUTO", options, streamOptions) {
    super(streamOptions);
    this.converter = new zuv.Converter(to, from, options);
  }

  _transform(chunk, encoding, callback) {
    let out;
    try {
      out = this.converter.feed(chunk);
    } catch (e) {
      callback(e);
      return;
    }
    callback(null, out.length ? out : undefined);
  }

  _flush(callback) {
    let out;
    try {
      out = this.converter.finish();
    } catch (e) {
      callback(e);
      return;
    }
    callback(null, out.length ? out : undefined);
  }

  _destroy(err, callback) {
    this.converter.close();
    callback(err);
  }
}

/** Bytes to strings (the readable side gives strings), as decode(). */
class DecodeTransform extends Transform {
  constructor(encoding = "AUTO", options, streamOptions) {
    super({ ...streamOptions, readableObjectMode: true });
    this.decoder = new zuv.Decoder(encoding, options);
  }

  _transform(chunk, encoding, callback) {
    let s;
    try {
      s = this.decoder.decode(chunk, { stream: true });
    } catch (e) {
      callback(e);
      return;
    }
    if (s) this.push(s);
    callback();
  }

  _flush(callback) {
    let s;
    try {
      s = this.decoder.decode();
    } catch (e) {
      callback(e);
      return;
    }
    if (s) this.push(s);
    callback();
  }
}

const zuvNode = { ConvertTransform, DecodeTransform };
