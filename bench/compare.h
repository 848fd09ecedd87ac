// How zuv's output is compared with what it is timed against.
#pragma once

#include <string>

namespace zuv_bench {

// Reports where two outputs part; true when they are equal.
bool same(const std::string &what, const std::string &a, const char *a_name, const std::string &b,
          const char *b_name);

// The encoding of an output, for reading it character by character.
enum class form { utf8, sjis, euc, jis };

// Compares zuv's output with a reference's line by line and, on lines of
// as many characters, character by character: "equal", or the differing
// cells with their counts, the most frequent first.  Lines of other lengths
// (a character written as "&#N;" or '?' on one side) are counted by the
// cells where they first part.
std::string cell_differences(const std::string &a, const std::string &b, form f);

} // namespace zuv_bench
