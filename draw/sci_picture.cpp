// The SCI reading rules: points are 3 bytes (A), 1 byte (S) or 2 bytes (M);
// only the first byte of each list element after the first is tested; any byte
// below 0xF0 at a code position, or data ending inside a command, stops the picture.
// Where Sierra's own interpreter draws otherwise than ScummVM's (see
// sci_interpreter), a branch on original() says so.
#include "draw/sci_picture.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "draw/flood.h"
#include "draw/line.h"
#include "draw/textures.h"
#include "streams/codes.h"
#include "streams/sci_operands.h"

namespace tessik::draw {

const sci_palette default_sci_palette = {
    0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
    0xEE, 0x88, 0x88, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x88, 0x88, 0xF9, 0xFA, 0xFB,
    0xFC, 0xFD, 0xFE, 0xFF, 0x08, 0x91, 0x2A, 0x3B, 0x4C, 0x5D, 0x6E, 0x88};

namespace {

constexpr int sci_pixels = sci_width * sci_height;
// Lines are clipped to the 320x200 screen, whose first 10 rows lie above the picture.
constexpr int line_top = -10;
constexpr std::uint8_t solid_white = 0xFF;
constexpr std::uint8_t white = 15;
constexpr int colour_bytes = sci_palettes * sci_palette_entries;

std::string hex_byte(int byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

struct stop {
    std::string message;
    std::size_t offset;
};

}  // namespace

// The commands of one draw_commands call, read as the interpreter reads them.
class sci_drawing::reader {
public:
    explicit reader(std::span<const std::uint8_t> data) : data_(data) {}
    bool at_end() const { return next_ == data_.size(); }
    std::size_t offset() const { return next_; }
    // An operand byte the command needs.
    std::uint8_t byte() {
        if (at_end()) throw stop{"picture data cut short: a command ends inside its operands", next_};
        return data_[next_++];
    }
    // Whether a list goes on: its next byte is there and below 0xF0.
    bool more() const { return !at_end() && data_[next_] < first_code; }
    void absolute(int& x, int& y) {
        const std::uint8_t prefix = byte(), low_x = byte(), low_y = byte();
        sci::read_absolute(prefix, low_x, low_y, x, y);
    }
    void short_step(int& x, int& y) { sci::add_short_step(byte(), x, y); }
    void medium_step(int& x, int& y) {
        const std::uint8_t first = byte(), second = byte();
        sci::add_medium_step(first, second, x, y);
    }
    void skip(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) byte();
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t next_ = 0;
};

sci_drawing::sci_drawing(sci_interpreter rules) : rules_(rules) {
    screens_.visual.fill(white);
    screens_.priority.fill(0);
    screens_.control.fill(0);
    palettes_.fill(default_sci_palette);
}

// Inline: lines and patterns draw a pixel at a time.
inline void sci_drawing::plot(const ink& with, int x, int y) {
    const int i = y * sci_width + x;
    if (journal_on_ && !noted(i)) note_pixel(i);
    const int shift = 4 * ((x + y) & 1);  // as dithered(): the high nibble where x + y is odd
    if (with.visual_on) screens_.visual[i] = (with.entry >> shift) & 0x0F;
    if (with.priority_on) screens_.priority[i] = (with.priority >> shift) & 0x0F;
    if (with.control_on) screens_.control[i] = (with.control >> shift) & 0x0F;
}

// Sierra's interpreter writes a pixel off the picture's columns at its offset
// y * 320 + x in the screens: column 320 is the next row's first pixel. Offsets
// before the first row or past the last are not drawn. The dither follows the
// pixel where it lands.
void sci_drawing::plot_at_offset(const ink& with, std::int64_t x, std::int64_t y) {
    const std::int64_t i = y * sci_width + x;
    if (i >= 0 && i < sci_pixels) plot(with, static_cast<int>(i % sci_width), static_cast<int>(i / sci_width));
}

// Each endpoint is clipped on its own, and rows above the picture are dropped.
// Sierra's interpreter clips nothing: the whole line is drawn, at offsets.
void sci_drawing::line(int x1, int y1, int x2, int y2) {
    const ink with = current_ink();
    if (original()) {
        draw_line(x1, y1, x2, y2, [&](int x, int y) { plot_at_offset(with, x, y); });
        return;
    }
    x1 = std::clamp(x1, 0, sci_width - 1);
    x2 = std::clamp(x2, 0, sci_width - 1);
    y1 = std::clamp(y1, line_top, sci_height - 1);
    y2 = std::clamp(y2, line_top, sci_height - 1);
    draw_line(x1, y1, x2, y2, [&](int x, int y) {
        if (y >= 0) plot(with, x, y);
    });
}

// Whether each pattern of a list has a texture byte before its point. Sierra's
// interpreter reads none for a textured pattern of size 0 (and draws nothing for it).
bool sci_drawing::reads_texture_bytes() const {
    if (!(pattern_code_ & sci::pattern_textured)) return false;
    return !original() || (pattern_code_ & sci::pattern_size_mask) != 0;
}

// A box of 2s + 2 columns by 2s + 1 rows around (x, y), moved onto the picture.
// At the right edge ScummVM moves it as soon as it reaches column 320, which
// it never draws, so the box is one column too far right and loses its last
// column; Sierra's interpreter moves it only to keep it within column 320, and
// draws a cell there at the start of the next row.
// A textured pattern reads one texture bit per taking-part cell, drawn or not.
void sci_drawing::pattern(int x, int y, int texture) {
    const int size = pattern_code_ & sci::pattern_size_mask;
    const bool rectangle = pattern_code_ & sci::pattern_rectangle;
    const bool textured = pattern_code_ & sci::pattern_textured;
    if (textured && size == 0 && original()) return;
    const int width = 2 * size + 2, height = 2 * size + 1;
    int left = std::max(x - size, 0);
    int top = std::max(y - size, 0);
    if (original()) left = std::min(left, sci_width + 1 - width);
    else if (left + width >= sci_width) left = sci_width + 1 - width;
    if (top + height >= sci_height) top = sci_height - height;

    const ink with = current_ink();
    int bit = texture_start(texture);
    int k = 0;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column, ++k) {
            if (!rectangle && !sci_circle_cell(size, k)) continue;
            if (textured) {
                const bool drawn = texture_bit(bit);
                bit = (bit + 1) % texture_period;
                if (!drawn) continue;
            }
            if (left + column < sci_width) plot(with, left + column, top + row);
            else if (original()) plot_at_offset(with, left + column, top + row);
        }
    }
}

// Writes the pixels first..last of one row as plot() writes each.
void sci_drawing::write_run(int first, int last) {
    if (journal_on_) note(first, last);
    const int y = first / sci_width, x = first - y * sci_width;
    const auto put = [&](std::uint8_t* screen, std::uint8_t value) {
        const std::uint8_t even = dithered(value, x, y), odd = dithered(value, x + 1, y);
        if (last == first + 1) {  // an AGI pixel's two, as most of a line's runs
            screen[first] = even;
            screen[last] = odd;
            return;
        }
        if (even == odd) {
            std::fill(screen + first, screen + last + 1, even);
            return;
        }
        for (int i = first; i <= last; i += 2) screen[i] = even;
        for (int i = first + 1; i <= last; i += 2) screen[i] = odd;
    };
    if (visual_on_) put(screens_.visual.data(), entry_);
    if (priority_on_) put(screens_.priority.data(), priority_);
    if (control_on_) put(screens_.control.data(), control_);
}

void sci_drawing::draw_run(int y, int left, int right) {
    if (right != left + 1 || journal_on_) return write_run(y * sci_width + left, y * sci_width + right);
    // An AGI pixel's two, as most of a line's, with no journal to keep: the
    // two nibbles of each value, the high one where x + y is odd (as dithered()).
    const int i = y * sci_width + left;
    const bool odd_first = ((left + y) & 1) != 0;
    const auto put = [&](std::uint8_t* screen, std::uint8_t value) {
        const std::uint8_t low = value & 0x0F, high = value >> 4;
        screen[i] = odd_first ? high : low;
        screen[i + 1] = odd_first ? low : high;
    };
    if (visual_on_) put(screens_.visual.data(), entry_);
    if (priority_on_) put(screens_.priority.data(), priority_);
    if (control_on_) put(screens_.control.data(), control_);
}

// The fill decides from the seed which screens it writes and which screen it
// follows: visual white, else priority 0, else control 0. ScummVM leaves out the
// priority or control screen when the seed already holds the fill's value there;
// Sierra's interpreter writes every screen that is on. A half-white entry leaves
// matching pixels behind, hence the visited map.
void sci_drawing::fill(int x, int y) {
    if (x < 0 || x >= sci_width || y < 0 || y >= sci_height) return;
    const int seed = y * sci_width + x;
    const std::uint8_t p0 = screens_.priority[seed], c0 = screens_.control[seed];
    if (visual_on_) {
        if (entry_ == solid_white || screens_.visual[seed] != white) return;
    } else if (priority_on_) {
        if (priority_ == 0 || p0 != 0) return;
    } else if (control_on_) {
        if (control_ == 0 || c0 != 0) return;
    } else {
        return;
    }
    const bool write_priority = priority_on_ && (original() || p0 != (priority_ & 0x0F));
    const bool write_control = control_on_ && (original() || c0 != (control_ & 0x0F));
    if (!visual_on_ && !write_priority && !write_control) return;

    const std::uint8_t* key = visual_on_ ? screens_.visual.data()
                              : write_priority ? screens_.priority.data()
                                               : screens_.control.data();
    const std::uint8_t match = visual_on_ ? white : 0;
    const bool saved_priority = priority_on_, saved_control = control_on_;
    priority_on_ = write_priority;
    control_on_ = write_control;

    // The pixels a run writes stop being open, unless the fill writes the
    // value it follows (a half-white entry on white): then a visited map says so.
    const std::uint8_t written = visual_on_ ? entry_ : write_priority ? priority_ : control_;
    const bool marks_itself = (written & 0x0F) != match && (written >> 4) != match;
    const auto plot_run = [&](int, int left, int right) { write_run(left, right); };
    if (marks_itself) {
        const auto open = [&](int i) { return key[i] == match; };
        const auto find = [&](bool wanted, int from, int to) { return first_where(key, match, wanted, from, to); };
        flood<sci_width, sci_height>(seed, fill_stack_, open, find, plot_run);
    } else {
        if (visited_.empty() || ++visit_mark_ == 0) {  // the marks wrapped: none may look visited
            visited_.assign(sci_pixels, 0);
            visit_mark_ = 1;
        }
        const auto open = [&](int i) { return visited_[i] != visit_mark_ && key[i] == match; };
        const auto find = [&](bool wanted, int from, int to) { return first_where(open, wanted, from, to); };
        flood<sci_width, sci_height>(seed, fill_stack_, open, find, [&](int row, int left, int right) {
            std::fill(visited_.begin() + left, visited_.begin() + right + 1, visit_mark_);
            plot_run(row, left, right);
        });
    }
    priority_on_ = saved_priority;
    control_on_ = saved_control;
}

// F4, FA, FD: patterns at points; FA's points are absolute, F4 and FD step from
// the first. Each element has its own texture byte first while the pattern is textured.
void sci_drawing::read_pattern_list(reader& in, bool medium_steps) {
    const bool textured = reads_texture_bytes();
    auto texture = [&] { return textured ? (in.byte() >> 1) & 0x7F : 0; };
    int n = texture(), x, y;
    in.absolute(x, y);
    pattern(x, y, n);
    while (in.more()) {
        n = texture();
        if (medium_steps) in.medium_step(x, y);
        else in.short_step(x, y);
        pattern(x, y, n);
    }
}

// F5, F6, F7: a first point, then a line to each further point. The current
// point keeps its unclipped value.
void sci_drawing::read_line_list(reader& in, std::uint8_t code) {
    int x, y;
    in.absolute(x, y);
    while (in.more()) {
        int to_x = x, to_y = y;
        if (code == sci::long_lines) in.absolute(to_x, to_y);
        else if (code == sci::medium_lines) in.medium_step(to_x, to_y);
        else in.short_step(to_x, to_y);
        line(x, y, to_x, to_y);
        x = to_x;
        y = to_y;
    }
}

// FE: palette changes, and the later formats' extras, skipped by their sizes.
void sci_drawing::read_extended(reader& in) {
    const std::size_t at = in.offset();
    const int sub = in.byte();
    switch (sub) {
    case 0x00:
        while (in.more()) {
            const std::size_t entry_at = in.offset();
            const int i = in.byte();
            const std::uint8_t value = in.byte();
            if (i >= colour_bytes) throw stop{"palette entry " + hex_byte(i) + " is past the 4 palettes", entry_at};
            palettes_[i / sci_palette_entries][i % sci_palette_entries] = value;
        }
        return;
    case 0x01: {
        const int number = in.byte();
        if (number >= sci_palettes) throw stop{"palette number " + hex_byte(number) + " is past the 4 palettes", at + 1};
        for (auto& entry : palettes_[number]) entry = in.byte();
        return;
    }
    case 0x02: in.skip(41); return;
    case 0x03: in.skip(1); return;
    case 0x04: return;
    case 0x05: in.skip(1); return;
    case 0x06: return;
    case 0x07: {
        in.skip(3);
        const std::size_t low = in.byte();
        in.skip(low | static_cast<std::size_t>(in.byte()) << 8);
        return;
    }
    case 0x08: in.skip(14); return;
    default:
        throw stop{"extended code 0xFE " + hex_byte(sub) + " is not known", at};
    }
}

// The operand of F2 or FB, as the value it draws (two nibbles, dithered); false
// when it ends the picture. ScummVM keeps its low nibble. Sierra's interpreter
// uses the byte whole: 0x10 to 0x1F draw 0, and so does priority 0xFD; 0xFE
// hangs it, 0xFF ends the picture. Bytes from 0x20 on draw dithered pairs of
// unrelated values: 0x23 was seen drawing 0 and 6 (taken here as 0 where x + y is
// even, as a colour entry 60 would); what the others draw is not known, so the
// drawing stops there.
bool sci_drawing::read_band_value(reader& in, std::uint8_t code, std::uint8_t& value) {
    constexpr std::uint8_t drawn_as_zero_below = 0x20, priority_zero = 0xFD, hangs = 0xFE, ends = 0xFF;
    constexpr std::uint8_t seen_pair = 0x23, seen_pair_drawn = 0x60;
    const std::size_t at = in.offset();
    const std::uint8_t byte = in.byte();
    value = static_cast<std::uint8_t>((byte & 0x0F) * 0x11);
    if (!original() || byte < 0x10) return true;
    value = 0;
    if (byte < drawn_as_zero_below || (byte == priority_zero && code == sci::priority_colour)) return true;
    if (byte == seen_pair) {
        value = seen_pair_drawn;
        return true;
    }
    if (byte == ends) {
        ended_ = true;
        return false;
    }
    const std::string band = code == sci::priority_colour ? "priority" : "control";
    if (byte == hangs) throw stop{"Sierra's interpreter hangs on " + band + " byte 0xFE", at};
    throw stop{"Sierra's interpreter draws values not known here for " + band + " byte " + hex_byte(byte), at};
}

void sci_drawing::read_command(reader& in, std::uint8_t code) {
    switch (code) {
    case sci::visual_colour: {
        const std::size_t at = in.offset();
        const int colour = in.byte();
        if (colour >= colour_bytes) throw stop{"colour byte " + hex_byte(colour) + " is past the 4 palettes", at};
        entry_ = palettes_[colour / sci_palette_entries][colour % sci_palette_entries];
        visual_on_ = true;
        return;
    }
    case sci::visual_off: visual_on_ = false; return;
    case sci::priority_colour:
        if (read_band_value(in, code, priority_)) priority_on_ = true;
        return;
    case sci::priority_off: priority_on_ = false; return;
    case sci::control_colour:
        if (read_band_value(in, code, control_)) control_on_ = true;
        return;
    case sci::control_off: control_on_ = false; return;
    case sci::pattern: pattern_code_ = in.byte(); return;
    case sci::short_patterns: read_pattern_list(in, false); return;
    case sci::medium_patterns: read_pattern_list(in, true); return;
    case sci::absolute_patterns: {
        const bool textured = reads_texture_bytes();
        while (in.more()) {
            const int n = textured ? (in.byte() >> 1) & 0x7F : 0;
            int x, y;
            in.absolute(x, y);
            pattern(x, y, n);
        }
        return;
    }
    case sci::medium_lines:
    case sci::long_lines:
    case sci::short_lines: read_line_list(in, code); return;
    case sci::fill:
        while (in.more()) {
            int x, y;
            in.absolute(x, y);
            fill(x, y);
        }
        return;
    case sci::extended: read_extended(in); return;
    }
}

std::optional<draw_error> sci_drawing::draw_commands(std::span<const std::uint8_t> commands) {
    reader in(commands);
    ended_ = false;
    try {
        while (!in.at_end()) {
            const std::size_t at = in.offset();
            const std::uint8_t code = in.byte();
            if (code == sci::end) {
                ended_ = true;
                return std::nullopt;
            }
            if (code < first_code) throw stop{"byte " + hex_byte(code) + " at a code position is not a picture code", at};
            read_command(in, code);
            if (ended_) return std::nullopt;  // by Sierra's rules, a priority or control byte FF
        }
    } catch (const stop& s) {
        return draw_error{s.message, s.offset};
    }
    return std::nullopt;
}

std::optional<draw_error> draw_sci_picture(std::span<const std::uint8_t> file, sci_screens& screens,
                                           sci_interpreter rules) {
    sci_drawing drawing(rules);
    std::optional<draw_error> error;
    if (rules == sci_interpreter::original && file.size() > sci::largest_loadable_file) {
        error = draw_error{"Sierra's interpreter hangs on a picture file of more than " +
                               std::to_string(sci::largest_loadable_file) + " bytes",
                           sci::largest_loadable_file};
    } else if (file.size() < 2 || file[0] != sci::header[0] || file[1] != sci::header[1]) {
        error = draw_error{"not an SCI picture: it does not start with 81 00", 0};
    } else {
        error = drawing.draw_commands(file.subspan(2));
        if (error) error->offset += 2;
        else if (!drawing.ended()) error = draw_error{"picture data ends before the end code", file.size()};
    }
    screens = drawing.screens();
    return error;
}

}  // namespace tessik::draw
