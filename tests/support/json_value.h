// A strict JSON reader for the tests (RFC 8259: no trailing commas, no leading zeros, no raw
// control characters, escapes checked, the text UTF-8), into a small tree to walk field by field.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Turns JSON text into a tree of values that tests walk by member name. A single cursor runs
// forward through the text: the reader looks at the next character, hands over to the routine for
// that kind of value, and arrays and objects come back to the same dispatch for what they hold.
// The first failure stores its reason and unwinds as false through every caller, leaving the
// cursor where it stopped for the message. Lookups do not fail: a name that is absent yields a
// null value.
struct JsonValue {
    enum Kind { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
    bool boolean = false;
    double number = 0;
    std::string text;                                        // STRING: its UTF-8 bytes
    // Holding a vector of the type still being defined needs C++17.
    std::vector<JsonValue> items;   // ARRAY: the values; OBJECT: the members' values, in order
    std::vector<std::string> names; // OBJECT: the members' names, one for each of items

    bool is(Kind k) const { return kind == k; }
    // Tells a member that is present with the value null from one that is absent; operator[]
    // answers NUL for both.
    bool has(const std::string& name) const {
        for (const std::string& n : names)
            if (n == name) return true;
        return false;
    }
    // The member of that name, or a null value when there is none.
    const JsonValue& operator[](const std::string& name) const {
        // Static, so the returned reference stays valid and lookups can be chained: v["a"]["b"]
        // gives NUL when "a" is missing. Values other than objects have no names and end here too.
        static const JsonValue none;
        for (size_t i = 0; i < names.size(); i++)
            if (names[i] == name) return items[i];
        return none;
    }
};

// Recursive descent over one text, one reader per call of parse. Each routine starts with pos_ on
// the first character of its piece and, on success, leaves it just past the last.
class JsonReader {
public:
    // Parses the whole text; false with the reason and its offset when it is not one JSON value.
    static bool parse(const std::string& text, JsonValue* out, std::string* error) {
        // Pass a fresh JsonValue as out: strings, items and names are appended to it and nothing
        // is cleared first. After a failure it may hold the part read so far.
        JsonReader r(text);
        r.skip_space();
        if (!r.value(out, 0)) {
            if (error) *error = r.error_ + " at " + std::to_string(r.pos_);
            return false;
        }
        r.skip_space();
        // Also what turns down a leading zero at the top level: "01" reads as the number 0 and
        // stops at offset 1.
        if (r.pos_ != text.size()) {
            if (error) *error = "text after the value at " + std::to_string(r.pos_);
            return false;
        }
        return true;
    }

private:
    explicit JsonReader(const std::string& text) : s_(text) {}

    bool fail(const char* why) {
        error_ = why;
        return false;
    }
    void skip_space() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) pos_++;
    }
    bool literal(const char* word) {
        const std::string w(word);
        if (s_.compare(pos_, w.size(), w) != 0) return fail("bad literal");
        pos_ += w.size();
        return true;
    }
    bool value(JsonValue* v, int depth) {
        // The outermost value has depth 0, so a value inside 200 arrays is still read and one
        // inside 201 is refused. The limit bounds the recursion, and with it the stack used.
        if (depth > 200) return fail("nested too deep");
        if (pos_ >= s_.size()) return fail("end of text");
        const char c = s_[pos_];
        if (c == '{') return object(v, depth);
        if (c == '[') return array(v, depth);
        if (c == '"') {
            v->kind = JsonValue::STRING;
            return string(&v->text);
        }
        if (c == 't' || c == 'f') {
            v->kind = JsonValue::BOOL;
            v->boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            v->kind = JsonValue::NUL;
            return literal("null");
        }
        // Any other character lands here, so a stray one, such as the ] after a trailing comma, is
        // reported as a bad number.
        return number(v);
    }
    bool digits() {
        const size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') pos_++;
        // At least one digit is required, which refuses "1." and "1e".
        return pos_ > start;
    }
    bool number(JsonValue* v) {
        const size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') pos_++;
        // A leading zero stands alone: in "012" the number ends after the 0, and the caller then
        // trips over the 1.
        if (pos_ < s_.size() && s_[pos_] == '0') pos_++;
        else if (!digits()) return fail("bad number");
        if (pos_ < s_.size() && s_[pos_] == '.') {
            pos_++;
            if (!digits()) return fail("bad fraction");
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            pos_++;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) pos_++;
            if (!digits()) return fail("bad exponent");
        }
        v->kind = JsonValue::NUMBER;
        // strtod accepts more than JSON does, such as hexadecimal and "inf", so it is given only
        // the characters that passed the checks above.
        v->number = std::strtod(s_.substr(start, pos_ - start).c_str(), nullptr);
        return true;
    }
    // Expects a code point up to 0x10FFFF that is not a surrogate, which string() ensures. U+20AC
    // takes the three-byte branch and becomes E2 82 AC.
    static void put_utf8(std::string* out, uint32_t cp) {
        if (cp < 0x80) {
            out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    bool hex4(uint32_t* out) {
        // Checked once up front, so the loop can read four characters without testing for the end.
        if (pos_ + 4 > s_.size()) return fail("short \\u escape");
        *out = 0;
        for (int i = 0; i < 4; i++) {
            const char c = s_[pos_++];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return fail("bad \\u escape");
            *out = *out * 16 + static_cast<uint32_t>(d);
        }
        return true;
    }
    // One UTF-8 sequence of the raw text, checked as the writer's own check does.
    bool raw_utf8(std::string* out) {
        const unsigned char c = static_cast<unsigned char>(s_[pos_]);
        // The lead byte's high bits give the length; 0 marks a stray continuation byte or an
        // impossible lead.
        int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || pos_ + static_cast<size_t>(n) > s_.size()) return fail("text is not UTF-8");
        // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int i = 1; i < n; i++) {
            const unsigned char d = static_cast<unsigned char>(s_[pos_ + static_cast<size_t>(i)]);
            if ((d & 0xC0) != 0x80) return fail("text is not UTF-8");
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point that needs each length, indexed by n. Anything lower is an
        // overlong form: C0 80 decodes to 0 and is refused.
        static const uint32_t min[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("text is not UTF-8");
        out->append(s_, pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
        return true;
    }
    bool string(std::string* out) {
        pos_++; // the opening quote
        for (;;) {
            if (pos_ >= s_.size()) return fail("unterminated string");
            // Unsigned, because where char is signed the bytes from 0x80 up would be negative and
            // count as control characters below.
            const unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                pos_++;
                return true;
            }
            if (c < 0x20) return fail("raw control character in a string");
            if (c != '\\') {
                if (!raw_utf8(out)) return false;
                continue;
            }
            pos_++;
            if (pos_ >= s_.size()) return fail("unterminated escape");
            const char e = s_[pos_++];
            switch (e) {
            case '"': out->push_back('"'); break;
            case '\\': out->push_back('\\'); break;
            case '/': out->push_back('/'); break;
            case 'b': out->push_back('\b'); break;
            case 'f': out->push_back('\f'); break;
            case 'n': out->push_back('\n'); break;
            case 'r': out->push_back('\r'); break;
            case 't': out->push_back('\t'); break;
            case 'u': {
                uint32_t cp;
                if (!hex4(&cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t low;
                    if (s_.compare(pos_, 2, "\\u") != 0) return fail("lone surrogate");
                    pos_ += 2;
                    if (!hex4(&low) || low < 0xDC00 || low > 0xDFFF) return fail("lone surrogate");
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return fail("lone surrogate");
                }
                put_utf8(out, cp);
                break;
            }
            default: return fail("bad escape");
            }
        }
    }
    bool array(JsonValue* v, int depth) {
        v->kind = JsonValue::ARRAY;
        pos_++;
        skip_space();
        // The empty array is settled before the loop, which demands a value after every comma and
        // so refuses a trailing one.
        if (pos_ < s_.size() && s_[pos_] == ']') {
            pos_++;
            return true;
        }
        for (;;) {
            JsonValue item;
            skip_space();
            if (!value(&item, depth + 1)) return false;
            v->items.push_back(std::move(item));
            skip_space();
            if (pos_ >= s_.size()) return fail("unterminated array");
            if (s_[pos_] == ']') {
                pos_++;
                return true;
            }
            if (s_[pos_++] != ',') return fail("expected , or ]");
        }
    }
    bool object(JsonValue* v, int depth) {
        v->kind = JsonValue::OBJECT;
        pos_++;
        skip_space();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            pos_++;
            return true;
        }
        for (;;) {
            skip_space();
            if (pos_ >= s_.size() || s_[pos_] != '"') return fail("expected a member name");
            std::string name;
            if (!string(&name)) return false;
            for (const std::string& n : v->names)
                if (n == name) return fail("a member name twice");
            skip_space();
            if (pos_ >= s_.size() || s_[pos_++] != ':') return fail("expected :");
            skip_space();
            JsonValue item;
            if (!value(&item, depth + 1)) return false;
            // Name and value are added together, only once the value has been read, so that
            // names[i] always belongs to items[i], as operator[] relies on.
            v->names.push_back(std::move(name));
            v->items.push_back(std::move(item));
            skip_space();
            if (pos_ >= s_.size()) return fail("unterminated object");
            if (s_[pos_] == '}') {
                pos_++;
                return true;
            }
            if (s_[pos_++] != ',') return fail("expected , or }");
        }
    }

    // A reference, not a copy: the text must outlive the reader, which holds because parse keeps
    // the reader local.
    const std::string& s_;
    size_t pos_ = 0;
    // The last fail() wins: a malformed second half of a pair is reported as a lone surrogate, not
    // as a bad escape.
    std::string error_;
};
