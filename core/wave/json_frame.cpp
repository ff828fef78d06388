// A strict JSON reader made for one job: pull the frame members out of one
// device object without building a document. Member values other than "v",
// "values" and "ch" are only checked for validity; the interesting ones are
// converted to numbers as they are read.
#include "core/wave/json_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>

#include "core/wave/number_reader.h"

namespace tidewire::wave {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Deeper nesting is refused rather than followed (it would only recurse).
constexpr int kMaxDepth = 1000;

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one code point of valid UTF-8 (our own decoder's output) at `i`.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra && i < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

// The number reader for a decoded JSON string: trims Unicode white space; any
// other non-ASCII character makes the text a non-number.
double read_string_number(std::string_view utf8) {
    std::size_t begin = 0;
    std::size_t end = utf8.size();
    while (begin < end) {
        std::size_t i = begin;
        if (!is_unicode_white_space(next_code_point(utf8, i))) break;
        begin = i;
    }
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
        std::size_t i = start;
        if (!is_unicode_white_space(next_code_point(utf8, i))) break;
        end = start;
    }
    std::string_view core = utf8.substr(begin, end - begin);
    for (char c : core) {
        if (static_cast<unsigned char>(c) >= 0x80) return kNaN;
    }
    return read_number(core);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// What a value is read for (numbers have their own reader, read_number_value).
enum class Want {
    Skip,  // only checked
    Text,  // its text as an array element joined with ","
};

struct Malformed {};

}  // namespace

class JsonFrameReader::Reader {
public:
    // Reads one object; true when it makes a frame (see values(), keys()).
    bool read_frame(std::string_view text) {
        s_ = text;
        i_ = 0;
        depth_ = 0;
        for (Member* m : {&v_, &values_, &ch_}) m->reset();
        result_ = nullptr;
        keyed_ = false;
        try {
            skip_ws();
            if (peek() != '{') return false;
            read_top_object();
            skip_ws();
            if (i_ != s_.size()) return false;
        } catch (const Malformed&) {
            return false;
        }
        if (!build_frame()) return false;
        for (double x : values()) {
            if (std::isnan(x)) return false;
        }
        return true;
    }

    bool keyed() const { return keyed_; }
    std::span<const double> values() const { return *result_; }
    std::span<const std::string> keys() const {
        if (!keyed_) return {};
        return out_keys_;
    }

private:
    // The latest value of each frame member (a later duplicate replaces it).
    struct Member {
        enum Kind { Absent, Array, Object, Other } kind = Absent;
        std::vector<double> values;
        std::vector<std::string> keys;  // Object only

        // Forgets the member; keeps the buffers.
        void reset() {
            kind = Absent;
            values.clear();
            keys.clear();
        }
    };

    [[noreturn]] static void fail() { throw Malformed{}; }

    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    bool at_end() const { return i_ >= s_.size(); }

    void skip_ws() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++i_;
        }
    }

    void expect(char c) {
        if (peek() != c || at_end()) fail();
        ++i_;
    }

    void enter() {
        if (++depth_ > kMaxDepth) fail();
    }

    // Walks one array ("[") or object ("{") at the cursor. White space,
    // commas, the closing bracket and the nesting depth are handled here;
    // `item` reads each element, or each member's value once the member's
    // name has been read into `name` (only checked when `name` is null).
    template <typename Item>
    void walk(char open, std::string* name, Item&& item) {
        const char close = open == '{' ? '}' : ']';
        enter();
        expect(open);
        skip_ws();
        if (peek() == close) {
            ++i_;
            --depth_;
            return;
        }
        for (;;) {
            skip_ws();
            if (open == '{') {
                if (name) name->clear();
                read_string(name);
                skip_ws();
                expect(':');
                skip_ws();
            }
            item();
            skip_ws();
            if (peek() == ',') {
                ++i_;
                continue;
            }
            expect(close);
            break;
        }
        --depth_;
    }

    void read_top_object() {
        walk('{', &key_, [&] {
            if (key_ == "v")
                read_member(v_, false);
            else if (key_ == "values")
                read_member(values_, false);
            else if (key_ == "ch")
                read_member(ch_, true);
            else
                read_value(Want::Skip, nullptr);
        });
    }

    void read_member(Member& m, bool objects_too) {
        m.reset();
        if (peek() == '[') {
            m.kind = Member::Array;
            read_number_array(m.values);
        } else if (objects_too && peek() == '{') {
            m.kind = Member::Object;
            read_number_object(m);
        } else {
            m.kind = Member::Other;
            read_value(Want::Skip, nullptr);
        }
    }

    void read_number_array(std::vector<double>& out) {
        walk('[', nullptr, [&] { out.push_back(read_number_value()); });
    }

    void read_number_object(Member& m) {
        std::unordered_map<std::string, std::size_t> index;  // used once the object grows
        std::string key;
        walk('{', &key, [&] {
            double v = read_number_value();
            // A repeated name keeps its first position and takes the last value.
            std::size_t found = m.keys.size();
            if (m.keys.size() <= 16) {
                found = static_cast<std::size_t>(std::find(m.keys.begin(), m.keys.end(), key) - m.keys.begin());
            } else {
                if (index.empty()) {
                    for (std::size_t k = 0; k < m.keys.size(); ++k) index.emplace(m.keys[k], k);
                }
                if (auto it = index.find(key); it != index.end())
                    found = it->second;
                else
                    index.emplace(key, m.keys.size());
            }
            if (found < m.keys.size()) {
                m.values[found] = v;
            } else {
                m.keys.push_back(key);
                m.values.push_back(v);
            }
        });
    }

    // A value converted to a number: null 0, booleans 1/0, numbers, strings
    // through the number reader, arrays through their joined text, objects NaN.
    double read_number_value() {
        switch (peek()) {
            case '"': {
                std::string& text = text_;
                text.clear();
                read_string(&text);
                return read_string_number(text);
            }
            case '[': {
                std::string& text = text_;
                text.clear();
                read_value(Want::Text, &text);
                return read_string_number(text);
            }
            case '{':
                read_value(Want::Skip, nullptr);
                return kNaN;
            case 't': read_literal("true"); return 1;
            case 'f': read_literal("false"); return 0;
            case 'n': read_literal("null"); return 0;
            default: return read_number(read_number_token());
        }
    }

    // Reads any value. With Want::Text its element text is appended to `text`.
    void read_value(Want want, std::string* text) {
        switch (peek()) {
            case '"': read_string(want == Want::Text ? text : nullptr); return;
            case '[': {
                bool first = true;
                walk('[', nullptr, [&] {
                    if (want == Want::Text && !first) text->push_back(',');
                    first = false;
                    read_value(want, text);
                });
                return;
            }
            case '{':
                walk('{', nullptr, [&] { read_value(Want::Skip, nullptr); });
                if (want == Want::Text) *text += "[object Object]";
                return;
            case 't':
                read_literal("true");
                if (want == Want::Text) *text += "true";
                return;
            case 'f':
                read_literal("false");
                if (want == Want::Text) *text += "false";
                return;
            case 'n':
                read_literal("null");  // the empty text
                return;
            default: {
                // The number's own text reads back as the same number.
                std::string_view token = read_number_token();
                if (want == Want::Text) *text += token;
                return;
            }
        }
    }

    void read_literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) fail();
        i_ += word.size();
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    std::string_view read_number_token() {
        const std::size_t begin = i_;
        auto digit = [&] { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; };
        if (peek() == '-') ++i_;
        if (!digit()) fail();
        if (s_[i_] == '0') {
            ++i_;
        } else {
            while (digit()) ++i_;
        }
        if (peek() == '.' && !at_end()) {
            ++i_;
            if (!digit()) fail();
            while (digit()) ++i_;
        }
        if ((peek() == 'e' || peek() == 'E') && !at_end()) {
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            if (!digit()) fail();
            while (digit()) ++i_;
        }
        return s_.substr(begin, i_ - begin);
    }

    // Reads a string; decodes it into `out` (UTF-8) when given. Bytes are
    // ISO-8859-1 characters; a lone surrogate escape becomes U+FFFD.
    void read_string(std::string* out) {
        expect('"');
        for (;;) {
            if (at_end()) fail();
            auto c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return;
            if (c < 0x20) fail();
            if (c != '\\') {
                if (out) append_utf8(*out, c);
                continue;
            }
            if (at_end()) fail();
            char e = s_[i_++];
            char32_t cp;
            switch (e) {
                case '"': cp = '"'; break;
                case '\\': cp = '\\'; break;
                case '/': cp = '/'; break;
                case 'b': cp = '\b'; break;
                case 'f': cp = '\f'; break;
                case 'n': cp = '\n'; break;
                case 'r': cp = '\r'; break;
                case 't': cp = '\t'; break;
                case 'u': {
                    cp = read_hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
                        std::size_t save = i_;
                        i_ += 2;
                        char32_t low = read_hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            i_ = save;  // not a pair: the next escape is read on its own
                        }
                    }
                    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
                    break;
                }
                default: fail();
            }
            if (out) append_utf8(*out, cp);
        }
    }

    char32_t read_hex4() {
        if (s_.size() - i_ < 4) fail();
        char32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            int h = hex_value(s_[i_++]);
            if (h < 0) fail();
            v = (v << 4) | static_cast<char32_t>(h);
        }
        return v;
    }

    bool build_frame() {
        if (v_.kind == Member::Array) {
            result_ = &v_.values;
        } else if (values_.kind == Member::Array) {
            result_ = &values_.values;
        } else if (ch_.kind == Member::Array) {
            out_keys_.resize(ch_.values.size());
            for (std::size_t i = 0; i < ch_.values.size(); ++i) out_keys_[i] = std::to_string(i);
            result_ = &ch_.values;
            keyed_ = true;
        } else if (ch_.kind == Member::Object) {
            keyed_object_frame();
            result_ = &out_values_;
            keyed_ = true;
        } else {
            return false;
        }
        return true;
    }

    // Names that are canonical decimal integers 0..4294967295.
    static std::optional<std::uint32_t> index_name(const std::string& name) {
        if (name.empty() || name.size() > 10) return std::nullopt;
        if (name.size() > 1 && name[0] == '0') return std::nullopt;
        std::uint64_t n = 0;
        for (char c : name) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (n > 0xFFFFFFFFull) return std::nullopt;
        return static_cast<std::uint32_t>(n);
    }

    // Index-like names first in ascending order, then the rest as they appeared.
    void keyed_object_frame() {
        std::vector<std::size_t> order(ch_.keys.size());
        std::vector<std::optional<std::uint32_t>> index(ch_.keys.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            order[k] = k;
            index[k] = index_name(ch_.keys[k]);
        }
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (index[a] && index[b]) return *index[a] < *index[b];
            return index[a].has_value() && !index[b].has_value();
        });
        out_keys_.clear();
        out_values_.clear();
        for (std::size_t k : order) {
            out_keys_.push_back(std::move(ch_.keys[k]));
            out_values_.push_back(ch_.values[k]);
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
    int depth_ = 0;
    Member v_, values_, ch_;
    // Scratch texts and the frame's keys and reordered values, kept for reuse.
    std::string key_, text_;
    std::vector<std::string> out_keys_;
    std::vector<double> out_values_;
    const std::vector<double>* result_ = nullptr;
    bool keyed_ = false;
};

JsonFrameReader::JsonFrameReader() : reader_(std::make_unique<Reader>()) {}
JsonFrameReader::~JsonFrameReader() = default;
JsonFrameReader::JsonFrameReader(JsonFrameReader&&) noexcept = default;
JsonFrameReader& JsonFrameReader::operator=(JsonFrameReader&&) noexcept = default;

bool JsonFrameReader::read(std::string_view latin1) { return reader_->read_frame(latin1); }
bool JsonFrameReader::keyed() const { return reader_->keyed(); }
std::span<const double> JsonFrameReader::values() const { return reader_->values(); }
std::span<const std::string> JsonFrameReader::keys() const { return reader_->keys(); }

std::optional<WaveFrame> frame_from_json_text(std::string_view latin1) {
    JsonFrameReader reader;
    if (!reader.read(latin1)) return std::nullopt;
    WaveFrame frame;
    frame.values.assign(reader.values().begin(), reader.values().end());
    if (reader.keyed()) frame.keys = std::vector<std::string>(reader.keys().begin(), reader.keys().end());
    return frame;
}

}  // namespace tidewire::wave
