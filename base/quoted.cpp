/*
 * Rewrites names and texts for messages byte by byte, so that control characters never come out
 * raw. quoted_name keeps track of whether a quote is open, because its escapes stand outside the
 * quotes, while the other two functions replace each byte on its own.
 */
#include "base/quoted.h"

#include <cstdio>

namespace tessik {

namespace {

// The parameter is unsigned because, where char is signed, bytes from 0x80 on would be negative
// and count as control characters.
bool needs_escape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '\''; }

std::string escape(unsigned char c) {
    if (c == '\'') return "\\'";
    if (c == '\n') return "$'\\n'";
    if (c == '\t') return "$'\\t'";
    // The longest form, such as $'\x1B', has 7 characters and the closing zero.
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "$'\\x%02X'", c);
    return escaped;
}

}  // namespace

std::string quoted_name(std::string_view name) {
    std::string result;
    bool within_quotes = false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (needs_escape(byte)) {
            // An open quote is closed before the escape, and the next plain character opens a new
            // one: a'b becomes 'a'\''b'.
            if (within_quotes) result += '\'';
            within_quotes = false;
            result += escape(byte);
            continue;
        }
        if (!within_quotes) result += '\'';
        within_quotes = true;
        result += c;
    }
    if (within_quotes) result += '\'';
    // An empty name still shows as a pair of quotes.
    return result.empty() ? "''" : result;
}

std::string escaped_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') shown += "\\\\";
        else if (c == '\t') shown += "\\t";
        else if (c == '\n') shown += "\\n";
        else if (c == '\r') shown += "\\r";
        else if (byte < 0x20 || byte == 0x7F) {
            static const char digits[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        } else shown += c;
    }
    return shown;
}

std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

}  // namespace tessik
