// The decoders of UTF-16 input (convert/utf16_in.h), built once with the
// default flags: they read code units one by one and use no block code, and
// in each kernel set they would only take room from the code that does.
#include "engine.h"

#include "../convert/utf16_in.h"

namespace zuv {

decode_fn utf16_decoder(int out_code, int in_code, int profile) {
    return utf16_input_decoder(out_code, in_code,
                               profile ? unicode::profile::jis : unicode::profile::whatwg);
}

} // namespace zuv
