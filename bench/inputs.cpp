// The inputs: the corpus's own 1 MB files in short mode, otherwise files of
// --size MB made once by the corpus's make_big.py; the UTF-8 inputs are
// zuv's reading of the Shift_JIS files, written out at every start.
#include "inputs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace zuv_bench {

void buffer::allocate(size_t n) {
    size = (n + 4095) / 4096 * 4096;
    p.reset(static_cast<uint8_t *>(std::aligned_alloc(4096, size)));
    if (!p) {
        std::fprintf(stderr, "zuv_bench: cannot allocate %zu bytes\n", size);
        std::exit(2);
    }
    std::memset(p.get(), 0, size); // fault the pages in before timing
}

buffer out_buf;

std::string out_string(size_t n) {
    return std::string(reinterpret_cast<const char *>(out_buf.p.get()), n);
}

std::string shell_quote(const std::string &s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

namespace {

zuv_options utf8_options() {
    zuv_options opt = ZUV_OPTIONS_DEFAULT;
    opt.unmapped = ZUV_UNMAPPED_NCR;
    return opt;
}

} // namespace

const zuv_options utf8_opt = utf8_options();

size_t run_zuv_opt(const text &in, const char *out_name, const char *in_name, int *code) {
    size_t len = 0;
    *code = ZUV_convert_opt(reinterpret_cast<char *>(out_buf.p.get()), out_buf.size, &len, out_name,
                            in.c_str(), in.n, in_name, &utf8_opt, nullptr);
    return len;
}

namespace {

bool file_exists(const std::string &path) {
    return std::ifstream(path).good();
}

void set_text(text &t, const std::string &s) {
    t.n = s.size();
    t.buf.allocate(t.n + 1);
    std::memcpy(t.buf.p.get(), s.data(), t.n);
    t.buf.p.get()[t.n] = 0;
}

bool read_file(const std::string &path, text &t) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    set_text(t, std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
    t.path = path;
    return true;
}

// A size in MB as it stands in the made files' names: "0.5" as "0_5".
std::string size_tag(std::string size) {
    std::replace(size.begin(), size.end(), '.', '_');
    return size;
}

// The file of one kind and encoding.
std::string input_path(const options &o, const std::string &kind, const std::string &enc) {
    if (enc == "UTF-8") {
        // Made from the Shift_JIS file of the same kind (see load).
        const std::string tag = size_tag(o.short_mode ? "1" : o.size);
        return o.data + "/" + kind + "-" + tag + "M.UTF-8.txt";
    }
    if (o.short_mode) {
        const std::string size = kind == "kana" ? "0_5M" : "1M";
        return o.corpus + "/big/" + kind + "-" + size + "." + enc + ".txt";
    }
    const std::string path = o.data + "/" + kind + "-" + size_tag(o.size) + "M." + enc + ".txt";
    if (!file_exists(path)) {
        const std::string cmd = "python3 " + shell_quote(o.corpus + "/make_big.py") + " " +
                                shell_quote(o.corpus) + " " + kind + " " + shell_quote(o.size) +
                                " " + shell_quote(o.data) + " >/dev/null";
        std::fprintf(stderr, "zuv_bench: making %s inputs of %s MB in %s\n", kind.c_str(),
                     o.size.c_str(), o.data.c_str());
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "zuv_bench: failed: %s\n", cmd.c_str());
            std::exit(2);
        }
    }
    return path;
}

// zuv's whatwg reading of the Shift_JIS file, written out once for the
// references that read files.
void make_utf8_text(const options &o, text &t, const std::string &path) {
    const text &sjis = load(o, t.kind, "SHIFT_JIS");
    int code = 0;
    set_text(t, out_string(run_zuv_opt(sjis, "UTF-8", "SJIS", &code)));
    t.path = path;
    // Written beside and renamed, so that another run reading the file never
    // sees it part written.
    std::error_code ec;
    std::filesystem::create_directories(o.data, ec);
    const std::string part = path + "." + std::to_string(getpid());
    std::ofstream f(part, std::ios::binary | std::ios::trunc);
    f.write(t.c_str(), std::streamsize(t.n));
    f.close();
    if (code != CODE_SJIS || !f || std::rename(part.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "zuv_bench: cannot make %s (code 0x%03X)\n", path.c_str(),
                     unsigned(code));
        std::exit(2);
    }
}

std::vector<std::unique_ptr<text>> texts;

} // namespace

const text &load(const options &o, const std::string &kind, const std::string &enc) {
    for (auto &t : texts)
        if (t->kind == kind && t->encoding == enc) return *t;
    auto t = std::make_unique<text>();
    t->kind = kind;
    t->encoding = enc;
    const std::string path = input_path(o, kind, enc);
    if (enc == "UTF-8") {
        make_utf8_text(o, *t, path);
    } else if (!read_file(path, *t)) {
        std::fprintf(stderr, "zuv_bench: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    if (out_buf.size < 9 * t->n + 1) out_buf.allocate(9 * t->n + 1);
    texts.push_back(std::move(t));
    return *texts.back();
}

} // namespace zuv_bench
