// Reference conversions for zuv's tests, benchmarks and table generator.
//
//   encoding_rs_ref decode NAME [strict] <in >out   bytes in NAME -> UTF-8
//   encoding_rs_ref encode NAME [strict] <in >out   UTF-8 -> bytes in NAME
//   encoding_rs_ref dump-decode                     every kana byte and every
//                                                   two- and three-byte
//                                                   sequence of the Japanese
//                                                   encodings, decoded
//   encoding_rs_ref dump-encode                     every scalar value, encoded
//   encoding_rs_ref bench decode|encode NAME FILE MS
//                                                   times the conversion of
//                                                   FILE for at least MS ms
//
// NAME is any WHATWG label ("shift_jis", "euc-jp", "iso-2022-jp", "utf-8").
// Replacement mode is the standard's: U+FFFD when decoding, numeric
// character references when encoding.  Strict mode stops at the first
// error with exit status 2 and says where on stderr.
//
// dump-decode prints "FORM HEXBYTES HEXCP" per sequence ("-" for an error);
// dump-encode prints "FORM HEXCP HEXBYTES" for every scalar value the
// encoder maps, where ISO-2022-JP's bytes include the escape sequences of a
// single-character text.
//
// bench converts FILE into one preallocated buffer (replacements as above)
// after a pass that warms it, until MS milliseconds have passed, and prints
// "PASSES SECONDS OUTPUT_BYTES": the benchmark's reference, timed in a
// process of its own.

use encoding_rs::{
    CoderResult, DecoderResult, Encoding, EncoderResult, EUC_JP, ISO_2022_JP, SHIFT_JIS,
};
use std::fmt::Write as _;
use std::io::{self, Read, Write};
use std::process::exit;
use std::time::Instant;

fn usage() -> ! {
    eprintln!(
        "usage: encoding_rs_ref decode|encode NAME [strict] | dump-decode | dump-encode | \
         bench decode|encode NAME FILE MS"
    );
    exit(64);
}

fn encoding(name: &str) -> &'static Encoding {
    Encoding::for_label(name.as_bytes()).unwrap_or_else(|| {
        eprintln!("encoding_rs_ref: unknown encoding {}", name);
        exit(64);
    })
}

fn read_stdin() -> Vec<u8> {
    let mut v = Vec::new();
    io::stdin().read_to_end(&mut v).expect("read stdin");
    v
}

fn decode(enc: &'static Encoding, strict: bool) {
    let input = read_stdin();
    let out = if strict {
        let mut d = enc.new_decoder_without_bom_handling();
        let mut s = String::with_capacity(input.len() * 3 + 16);
        let (r, read) = d.decode_to_string_without_replacement(&input, &mut s, true);
        if let DecoderResult::Malformed(bad, after) = r {
            let end = read - after as usize;
            eprintln!("malformed at byte {} ({} bytes)", end - bad as usize, bad);
            exit(2);
        }
        s
    } else {
        enc.decode_without_bom_handling(&input).0.into_owned()
    };
    io::stdout().write_all(out.as_bytes()).expect("write stdout");
}

fn encode(enc: &'static Encoding, strict: bool) {
    let input = read_stdin();
    let text = match std::str::from_utf8(&input) {
        Ok(t) => t,
        Err(e) => {
            eprintln!("input is not UTF-8 at byte {}", e.valid_up_to());
            exit(2);
        }
    };
    let out: Vec<u8> = if strict {
        let mut e = enc.new_encoder();
        let mut v = Vec::with_capacity(text.len() * 2 + 16);
        let (r, read) = e.encode_from_utf8_to_vec_without_replacement(text, &mut v, true);
        if let EncoderResult::Unmappable(c) = r {
            let at = read - c.len_utf8();
            eprintln!("unmappable U+{:04X} at byte {}", c as u32, at);
            exit(2);
        }
        v
    } else {
        enc.encode(text).0.into_owned()
    };
    io::stdout().write_all(&out).expect("write stdout");
}

fn hex(bytes: &[u8]) -> String {
    let mut s = String::with_capacity(bytes.len() * 2);
    for b in bytes {
        write!(s, "{:02X}", b).unwrap();
    }
    s
}

// One sequence decoded strictly: the scalar value when it is exactly one.
fn decode_one(enc: &'static Encoding, bytes: &[u8]) -> Option<char> {
    let text = enc.decode_without_bom_handling_and_without_replacement(bytes)?;
    let mut chars = text.chars();
    let c = chars.next()?;
    if chars.next().is_some() {
        return None;
    }
    Some(c)
}

fn dump_decode() {
    let mut out = String::new();
    let mut line = |form: &str, shown: &[u8], c: Option<char>| {
        match c {
            Some(c) => writeln!(out, "{} {} {:04X}", form, hex(shown), c as u32),
            None => writeln!(out, "{} {} -", form, hex(shown)),
        }
        .unwrap();
    };
    for lead in (0x81u8..=0x9F).chain(0xE0..=0xFC) {
        for trail in (0x40u8..=0x7E).chain(0x80..=0xFC) {
            let b = [lead, trail];
            line("shift_jis", &b, decode_one(SHIFT_JIS, &b));
        }
    }
    for kana in 0xA1u8..=0xDF {
        line("shift_jis", &[kana], decode_one(SHIFT_JIS, &[kana]));
    }
    for kana in 0xA1u8..=0xDF {
        let b = [0x8E, kana];
        line("euc-jp", &b, decode_one(EUC_JP, &b));
    }
    for lead in 0xA1u8..=0xFE {
        for trail in 0xA1u8..=0xFE {
            let b = [lead, trail];
            line("euc-jp", &b, decode_one(EUC_JP, &b));
        }
    }
    for lead in 0xA1u8..=0xFE {
        for trail in 0xA1u8..=0xFE {
            let b = [0x8F, lead, trail];
            line("euc-jp", &b, decode_one(EUC_JP, &b));
        }
    }
    for lead in 0x21u8..=0x7E {
        for trail in 0x21u8..=0x7E {
            let b = [0x1B, b'$', b'B', lead, trail, 0x1B, b'(', b'B'];
            line("iso-2022-jp", &b[3..5], decode_one(ISO_2022_JP, &b));
        }
    }
    io::stdout().write_all(out.as_bytes()).expect("write stdout");
}

fn dump_encode() {
    let mut out = String::new();
    let mut buf = [0u8; 4];
    for cp in (0u32..0xD800).chain(0xE000..0x110000) {
        let c = char::from_u32(cp).unwrap();
        let s = c.encode_utf8(&mut buf);
        for enc in [SHIFT_JIS, EUC_JP, ISO_2022_JP] {
            let mut e = enc.new_encoder();
            let mut v = Vec::with_capacity(16);
            let (r, _) = e.encode_from_utf8_to_vec_without_replacement(s, &mut v, true);
            if r == EncoderResult::InputEmpty {
                writeln!(out, "{} {:04X} {}", enc.name().to_ascii_lowercase(), cp, hex(&v))
                    .unwrap();
            }
        }
    }
    io::stdout().write_all(out.as_bytes()).expect("write stdout");
}

fn bench(decode: bool, enc: &'static Encoding, path: &str, ms: &str) {
    let input = std::fs::read(path).unwrap_or_else(|e| {
        eprintln!("encoding_rs_ref: {}: {}", path, e);
        exit(2);
    });
    let ms: f64 = ms.parse().unwrap_or_else(|_| usage());
    let text = if decode { "" } else { std::str::from_utf8(&input).expect("UTF-8 input") };
    let mut out = vec![0u8; input.len() * 4 + 64];
    // One whole conversion, with the state a new text starts in.
    let mut pass = || -> usize {
        let (r, read, written) = if decode {
            let (r, read, written, _) =
                enc.new_decoder_without_bom_handling().decode_to_utf8(&input, &mut out, true);
            (r == CoderResult::InputEmpty, read, written)
        } else {
            let (r, read, written, _) = enc.new_encoder().encode_from_utf8(text, &mut out, true);
            (r == CoderResult::InputEmpty, read, written)
        };
        if !r || read != input.len() {
            eprintln!("encoding_rs_ref: output buffer too small");
            exit(2);
        }
        written
    };
    let written = pass();
    let start = Instant::now();
    let mut passes = 0u64;
    while passes == 0 || start.elapsed().as_secs_f64() * 1e3 < ms {
        // Every pass writes the same length; the test keeps the call.
        if pass() != written {
            exit(3);
        }
        passes += 1;
    }
    println!("{} {:.9} {}", passes, start.elapsed().as_secs_f64(), written);
}

fn main() {
    let args: Vec<String> = std::env::args().skip(1).collect();
    if let (Some("bench"), Some(dir), Some(name), Some(path), Some(ms)) = (
        args.get(0).map(String::as_str),
        args.get(1).map(String::as_str),
        args.get(2),
        args.get(3),
        args.get(4),
    ) {
        match dir {
            "decode" | "encode" => bench(dir == "decode", encoding(name), path, ms),
            _ => usage(),
        }
        return;
    }
    let strict = match args.get(2).map(String::as_str) {
        None => false,
        Some("strict") => true,
        Some(_) => usage(),
    };
    match (args.get(0).map(String::as_str), args.get(1)) {
        (Some("decode"), Some(name)) => decode(encoding(name), strict),
        (Some("encode"), Some(name)) => encode(encoding(name), strict),
        (Some("dump-decode"), None) => dump_decode(),
        (Some("dump-encode"), None) => dump_encode(),
        _ => usage(),
    }
}
