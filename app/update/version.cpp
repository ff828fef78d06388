/*
 * Parses version text into numbers and pre-release identifiers, and orders two parsed versions.
 * Parsing cuts from the right: build metadata goes first, then the pre-release part, and what
 * remains must be dotted digits. Comparison looks at the numbers first and turns to the
 * pre-release identifiers only when those tie.
 */
#include "app/update/version.h"

#include <algorithm>

namespace tidewire::update {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Returns at least one part and keeps empty ones: "1..2" gives "1", "" and "2". The callers depend
// on this, since their character checks reject empty parts. The parts are views into the given
// text.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

// Semantic-versioning order of two pre-release identifiers: numbers by value
// and below words, words in ASCII order.
int compare_identifier(const std::string& a, const std::string& b) {
    bool an = all_digits(a), bn = all_digits(b);
    if (an && bn) {
        // Leading zeros are cut and the digits compared as text, so no length can overflow: "007"
        // becomes "7", which is shorter than "12" and so lower. For all zeros the search finds
        // nothing, and the min turns that into an empty string.
        auto a_trim = a.substr(std::min(a.find_first_not_of('0'), a.size()));
        auto b_trim = b.substr(std::min(b.find_first_not_of('0'), b.size()));
        if (a_trim.size() != b_trim.size()) return a_trim.size() < b_trim.size() ? -1 : 1;
        return a_trim.compare(b_trim) < 0 ? -1 : (a_trim == b_trim ? 0 : 1);
    }
    if (an != bn) return an ? -1 : 1;
    // Digits inside a word have no numeric value here: "rc10" sorts below "rc2" because '1' comes
    // before '2'.
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::string_view strip_v(std::string_view text) {
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    return text;
}

std::optional<Version> parse_version(std::string_view text) {
    text = strip_v(text);
    // Has to run before the search for "-", because metadata may contain one: "1.0.0+a-b" has no
    // pre-release part.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto part : split(text.substr(plus + 1), '.')) {
            if (!identifier_chars(part)) return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    Version v;
    // Only the first dash separates; later ones belong to the identifier, so "1.0.0-rc-1" yields
    // "rc-1".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto part : split(text.substr(dash + 1), '.')) {
            if (!identifier_chars(part)) return std::nullopt;
            v.pre.emplace_back(part);
        }
        text = text.substr(0, dash);
    }
    for (auto part : split(text, '.')) {
        // 18 digits always fit into 64 bits.
        if (!all_digits(part) || part.size() > 18) return std::nullopt;
        std::uint64_t n = 0;
        for (char c : part) n = n * 10 + static_cast<std::uint64_t>(c - '0');
        v.numbers.push_back(n);
    }
    return v;
}

int compare_versions(const Version& a, const Version& b) {
    std::size_t n = std::max(a.numbers.size(), b.numbers.size());
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t x = i < a.numbers.size() ? a.numbers[i] : 0;
        std::uint64_t y = i < b.numbers.size() ? b.numbers[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
    std::size_t m = std::min(a.pre.size(), b.pre.size());
    for (std::size_t i = 0; i < m; ++i) {
        if (int c = compare_identifier(a.pre[i], b.pre[i])) return c;
    }
    // All shared identifiers are equal here, so the longer list is newer: "1.7.0-rc" is older than
    // "1.7.0-rc.1".
    if (a.pre.size() != b.pre.size()) return a.pre.size() < b.pre.size() ? -1 : 1;
    return 0;
}

}  // namespace tidewire::update
