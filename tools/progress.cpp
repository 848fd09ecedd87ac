/*
 * Draws a passing progress line on stderr and prints messages there without mixing the two: put,
 * which say and tell both go through, wipes the line first. While messages are held they gather in
 * one string, which release_messages writes out in order. This state has no lock, so calls belong
 * on one thread.
 */
#include "progress.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

progress meter;

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

void progress::begin() {
    // The first line is due after one second, so a short text shows none and tick's rate has no
    // tiny divisor.
    if (tty) next = (start = now()) + 1.0;
}

void progress::tick(const std::string &name, uint64_t done, int64_t total) {
    if (!tty) return;
    const double t = now();
    if (t < next) return;
    next = t + 0.25;
    const double mb = double(done) / 1e6, rate = mb / (t - start);
    if (total > 0)
        std::fprintf(stderr, "\rzuv: %s: %.1f of %.1f MB (%d%%), %.1f MB/s\033[K", name.c_str(), mb,
                     double(total) / 1e6, int(100.0 * double(done) / double(total)), rate);
    else
        std::fprintf(stderr, "\rzuv: %s: %.1f MB, %.1f MB/s\033[K", name.c_str(), mb, rate);
    shown = true;
}

void progress::clear() {
    if (shown) std::fputs("\r\033[K", stderr);
    shown = false;
}

namespace {

bool holding = false;
std::string held;

void put(bool prefix, const char *fmt, va_list ap) {
    meter.clear();
    if (!holding) {
        if (prefix) std::fputs("zuv: ", stderr);
        std::vfprintf(stderr, fmt, ap);
        std::fputc('\n', stderr);
        return;
    }
    va_list again;
    // The measuring pass uses up its list; ap must stay fresh for the second.
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, again);
    va_end(again);
    if (n < 0) return;
    if (prefix) held += "zuv: ";
    const size_t at = held.size();
    // The extra byte takes vsnprintf's NUL, which the newline then replaces: 5 characters add 6
    // bytes.
    held.resize(at + size_t(n) + 1);
    std::vsnprintf(held.data() + at, size_t(n) + 1, fmt, ap);
    held.back() = '\n';
}

} // namespace

void say(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    put(true, fmt, ap);
    va_end(ap);
}

void tell(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    put(false, fmt, ap);
    va_end(ap);
}

void hold_messages() {
    holding = true;
}

void release_messages() {
    holding = false;
    std::fputs(held.c_str(), stderr);
    held.clear();
}
