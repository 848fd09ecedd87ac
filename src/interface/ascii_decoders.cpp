// The decoders into ASCII output: every input read to code points as into
// UTF-8, each one above U+007F unmappable.  Built once with the default
// flags: they take each character through the decoder's step, with no block
// code, and in each kernel set would only take room from the code that has
// it.
#include "engine.h"

#include "../convert/unicode_decoders.h"
#include "../convert/utf16_in.h"

namespace zuv {

decode_fn ascii_decoder(int in_code, int profile) {
    const unicode::profile p = profile ? unicode::profile::jis : unicode::profile::whatwg;
    if (in_code & int(CODE_UTF16)) return utf16_input_decoder(OUT_ASCII, in_code, p);
    return unicode_output_decoder<unicode_form::ascii>(p, in_code == int(CODE_UTF8));
}

} // namespace zuv
