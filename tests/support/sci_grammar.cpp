/*
 * Checks the byte structure of an SCI picture without drawing it. sci_grammar_error reads one code
 * at a time and hands it to a walk, which steps over the operands and remembers the pattern state
 * that later lists depend on. The first fault ends the check and its text is returned. An
 * unfinished picture is excused a missing end code and cut operands, but not an unknown code.
 */
#include "tests/support/sci_grammar.h"

#include <cstddef>

#include "streams/codes.h"

namespace tessik::test {

namespace {

// The position is that of the next unread byte. A command is entered with it just past the code,
// which is why the messages there give at - 1.
struct walk {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    bool textured = false;
    bool textured_dot = false;  // a textured pattern of size 0
    std::string error;
    bool cut_at_end = false;  // the last command stops inside its operands

    // Moves only over a whole group of operands. On failure the position stays at the group's
    // start, the offset the message gives.
    bool take(std::size_t count, const char* what) {
        if (at + count > bytes.size()) {
            cut_at_end = true;
            error = std::string(what) + " cut short at offset " + std::to_string(at);
            return false;
        }
        at += count;
        return true;
    }
    // Only the first byte of an element can end a list; its other bytes are not tested.
    bool more_elements() const { return at < bytes.size() && bytes[at] < first_code; }
    // An untested first element, then tested ones of the same or another shape.
    bool list(std::size_t first, std::size_t each, bool texture_first, bool texture_each) {
        if (first != 0 && !take(first + (texture_first ? 1 : 0), "first element")) return false;
        while (more_elements())
            if (!take(each + (texture_each ? 1 : 0), "list element")) return false;
        return true;
    }
    bool extended() {
        if (!take(1, "extended code")) return false;
        switch (bytes[at - 1]) {
        case 0x00:
            while (more_elements())
                if (!take(2, "palette entry")) return false;
            return true;
        case 0x01: return take(41, "palette");
        case 0x02: return take(41, "extended operands");
        case 0x03: case 0x05: return take(1, "extended operand");
        case 0x04: case 0x06: return true;
        case 0x07:
            // The last two of these five bytes are the length of what follows, low byte first: 10
            // 01 means 272 bytes.
            if (!take(5, "embedded cel")) return false;
            return take(bytes[at - 2] | bytes[at - 1] << 8, "embedded cel");
        case 0x08: return take(14, "priority bands");
        default:
            error = "unknown extended code at offset " + std::to_string(at - 1);
            return false;
        }
    }
    bool command(std::uint8_t code) {
        const bool patterns =
            code == sci::short_patterns || code == sci::absolute_patterns || code == sci::medium_patterns;
        // Tested before any operand, so the code is refused even with an empty list. cut_at_end
        // stays false, so an unfinished picture is refused too.
        if (patterns && textured_dot) {
            error = "patterns of a textured size-0 pattern code (Sierra's interpreter reads no texture bytes for "
                    "them) at offset " + std::to_string(at - 1);
            return false;
        }
        switch (code) {
        case sci::visual_colour: case sci::priority_colour: case sci::control_colour:
            return take(1, "colour operand");
        case sci::pattern:
            if (!take(1, "pattern operand")) return false;
            // Both flags hold until the next pattern code.
            textured = (bytes[at - 1] & sci::pattern_textured) != 0;
            textured_dot = textured && (bytes[at - 1] & sci::pattern_size_mask) == 0;
            return true;
        case sci::visual_off: case sci::priority_off: case sci::control_off:
            return true;
        // When textured, the first point takes 3 + 1 bytes and each later one 1 + 1; otherwise 3
        // and 1.
        case sci::short_patterns: return list(3, 1, textured, textured);
        case sci::medium_lines: return list(3, 2, false, false);
        case sci::long_lines: return list(3, 3, false, false);
        case sci::short_lines: return list(3, 1, false, false);
        // With no untested first element, the list may be empty.
        case sci::fill: return list(0, 3, false, false);
        case sci::absolute_patterns: return list(0, 3, false, textured);
        case sci::medium_patterns: return list(3, 2, textured, textured);
        case sci::extended: return extended();
        default:
            error = "byte " + std::to_string(code) + " at code position " + std::to_string(at - 1);
            return false;
        }
    }
};

}  // namespace

std::string sci_grammar_error(std::span<const std::uint8_t> picture, bool complete) {
    walk w;
    w.bytes = picture;
    if (picture.size() < 2 || picture[0] != sci::header[0] || picture[1] != sci::header[1])
        return "no SCI picture header";
    w.at = 2;
    while (w.at < picture.size()) {
        const std::uint8_t code = picture[w.at++];
        // The position is already past the end code, so it equals the size only when that code is
        // the last byte.
        if (code == sci::end)
            return w.at == picture.size() ? "" : "end code before the end, at offset " + std::to_string(w.at - 1);
        if (!w.command(code)) return !complete && w.cut_at_end ? "" : w.error;
    }
    return complete ? "no end code" : "";
}

}  // namespace tessik::test
