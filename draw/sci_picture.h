// Drawing an SCI picture as the SCI interpreter draws an EGA picture: visual,
// priority and control screens of 320x190.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "draw/draw_error.h"

namespace tessik::draw {

inline constexpr int sci_width = 320, sci_height = 190;
inline constexpr int sci_palettes = 4, sci_palette_entries = 40;

struct sci_screens {  // row-major, index y * sci_width + x; values 0..15
    std::array<std::uint8_t, sci_width * sci_height> visual;    // starts all 15
    std::array<std::uint8_t, sci_width * sci_height> priority;  // starts all 0
    std::array<std::uint8_t, sci_width * sci_height> control;   // starts all 0
};

using sci_palette = std::array<std::uint8_t, sci_palette_entries>;
// The palette every picture starts with, in each of its four palettes.
extern const sci_palette default_sci_palette;

// The visible colour of palette entry `entry` at (x, y): its two nibbles dithered.
inline std::uint8_t dithered(std::uint8_t entry, int x, int y) {
    return ((x + y) & 1) ? entry >> 4 : entry & 0x0F;
}

// Whose drawing rules: ScummVM's SCI interpreter, or Sierra's own SCI0
// interpreter, which differs on a few edge cases:
// - the pattern box at the right edge: ScummVM moves it left as soon as it
//   touches column 320 and loses that column; Sierra's moves it only when it
//   would pass column 320, and draws a cell there as the next row's first pixel;
// - a textured pattern of size 0: Sierra's reads no texture byte and draws nothing;
// - a fill with priority or control on: ScummVM leaves out a screen whose seed
//   already holds the fill's value; Sierra's writes every screen that is on;
// - priority and control bytes of 0x10 and above: ScummVM keeps the low nibble;
//   Sierra's uses them whole (0x10 to 0x1F and priority 0xFD draw 0, 0x23 draws
//   0 and 6 dithered, 0xFE hangs, 0xFF ends the picture; what the others draw is
//   not known: the drawing stops);
// - lines leaving the screen: ScummVM clips them; Sierra's draws the whole line
//   at offsets y * 320 + x, so a column past the right edge runs on into the next row;
// - a picture file of more than sci::largest_loadable_file bytes: Sierra's hangs.
enum class sci_interpreter { scummvm, original };

// The SCI interpreter's whole drawing state: screens, palettes, enables, colours, pattern. Copyable, so a
// caller can try a few commands on a copy and keep or drop the result.
class sci_drawing {
public:
    // The state a picture starts in, drawn by the rules of `rules`.
    explicit sci_drawing(sci_interpreter rules = sci_interpreter::scummvm);
    // Draws a run of whole commands (no file header) on the current state. The end of `commands` ends any
    // open list, as a code byte would; an end code FF stops and returns. Errors carry offsets into `commands`.
    std::optional<draw_error> draw_commands(std::span<const std::uint8_t> commands);
    const sci_screens& screens() const { return screens_; }
    // Draws the pixels left..right of row y in the current colours, as any lines
    // or patterns that draw just those pixels would, without reading commands.
    void draw_run(int y, int left, int right);
    // Whether the last draw_commands stopped at an end code.
    bool ended() const { return ended_; }

    // An undo log, for trying commands without copying the screens: from start_journal() on, the
    // first write to each pixel keeps that pixel's earlier values, and undo() puts them and the
    // drawing state back as they were at start_journal(). The log costs what the drawing touched;
    // it holds runs of pixels along a row, so that a fill's runs are noted and checked whole.
    struct journal_run {
        int first, count;     // the pixels first..first + count - 1 of one row (index y * sci_width + x)
        std::size_t earlier;  // where their earlier values start in journal_earlier()'s screens
    };
    struct journal_screens {
        std::span<const std::uint8_t> visual, priority, control;
    };
    void start_journal();
    void undo();          // back to the start; the journal goes on, empty
    void stop_journal();  // keeps what was drawn
    // Every pixel written since start_journal(), once each, in runs; and their earlier values,
    // those of each run in turn on each screen.
    const std::vector<journal_run>& journal() const { return journal_; }
    journal_screens journal_earlier() const {
        return {{earlier_.visual(), journal_pixels_},
                {earlier_.priority(), journal_pixels_},
                {earlier_.control(), journal_pixels_}};
    }

private:
    class reader;
    void read_command(reader& in, std::uint8_t code);
    void read_pattern_list(reader& in, bool medium_steps);
    void read_line_list(reader& in, std::uint8_t code);
    void read_extended(reader& in);
    bool original() const { return rules_ == sci_interpreter::original; }
    bool reads_texture_bytes() const;
    bool read_band_value(reader& in, std::uint8_t code, std::uint8_t& value);
    // What a pixel written now gets on each screen that is on, taken once for a
    // whole line or pattern (the screens' writes cannot change it).
    struct ink {
        bool visual_on, priority_on, control_on;
        std::uint8_t entry, priority, control;
    };
    ink current_ink() const { return {visual_on_, priority_on_, control_on_, entry_, priority_, control_}; }
    void plot(const ink& with, int x, int y);
    void plot_at_offset(const ink& with, std::int64_t x, std::int64_t y);
    void line(int x1, int y1, int x2, int y2);
    void pattern(int x, int y, int texture);
    void fill(int x, int y);
    void write_run(int first, int last);
    // Notes the pixels `first` to `last` of one row, those not noted yet.
    void note(int first, int last);
    void note_new(int first, int count);  // pixels none of which is noted
    void note_pixel(int i);               // a pixel not noted
    std::size_t journal_room(int first, int count);
    bool noted(int i) const { return ((journal_noted_[static_cast<std::size_t>(i >> 6)] >> (i & 63)) & 1) != 0; }
    void forget_journal();

    sci_interpreter rules_;
    sci_screens screens_;
    std::array<sci_palette, sci_palettes> palettes_;
    bool visual_on_ = true;
    std::uint8_t entry_ = 0x00;  // the palette entry F0 chose: two nibbles, dithered
    // The priority and control values, as two nibbles dithered like a colour
    // entry: both the same, but for a byte Sierra's interpreter draws as a pair.
    bool priority_on_ = false;
    std::uint8_t priority_ = 0;
    bool control_on_ = false;
    std::uint8_t control_ = 0;
    std::uint8_t pattern_code_ = 0;
    bool ended_ = false;
    // A fill's visited pixels and its stack, kept between fills to spare allocations.
    // A pixel is visited by the current fill when it holds visit_mark_: no clearing per fill.
    std::vector<std::uint8_t> visited_;
    std::uint8_t visit_mark_ = 0;
    std::vector<int> fill_stack_;
    // The undo log (see start_journal): the state at its start, and which pixels it holds.
    bool journal_on_ = false;
    std::vector<journal_run> journal_;
    // Room for the earlier values of every pixel on each screen, as a journal notes
    // each pixel once: taken at the first journal and never cleared, since only what
    // the journal wrote there is read. A copy of the drawing copies it.
    class earlier_values {
    public:
        earlier_values() = default;
        earlier_values(const earlier_values& other) { *this = other; }
        earlier_values& operator=(const earlier_values& other) {
            if (this == &other) return *this;
            values_.reset();
            if (other.values_) {
                make_room();
                std::copy_n(other.values_.get(), 3 * screen_room, values_.get());
            }
            return *this;
        }
        earlier_values(earlier_values&&) = default;
        earlier_values& operator=(earlier_values&&) = default;
        void make_room() {
            if (!values_) values_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(page, 3 * screen_room)));
            if (!values_) throw std::bad_alloc();
        }
        std::uint8_t* visual() const { return values_.get(); }
        std::uint8_t* priority() const { return values_ ? values_.get() + screen_room : nullptr; }
        std::uint8_t* control() const { return values_ ? values_.get() + 2 * screen_room : nullptr; }

    private:
        static constexpr std::size_t screen_size = std::size_t{sci_width} * sci_height;
        // Each screen's values start on a page of their own, so that a journal
        // of n pixels touches no more pages of each than n bytes take.
        static constexpr std::size_t page = 4096;
        static constexpr std::size_t screen_room = (screen_size + page - 1) / page * page;
        struct release {
            void operator()(std::uint8_t* values) const { std::free(values); }
        };
        std::unique_ptr<std::uint8_t[], release> values_;
    } earlier_;  // the first journal_pixels_ of each are the log's
    std::size_t journal_pixels_ = 0;
    std::vector<std::uint64_t> journal_noted_;  // a bit per pixel (index y * sci_width + x): noted
    struct saved_state {
        std::array<sci_palette, sci_palettes> palettes;
        bool visual_on;
        std::uint8_t entry;
        bool priority_on;
        std::uint8_t priority;
        bool control_on;
        std::uint8_t control, pattern_code;
        bool ended;
    } saved_{};
};

// Draws a whole SCI picture file (81 00 header, commands, FF); data ending before FF is an error, and
// so, by Sierra's rules, is a file larger than sci::largest_loadable_file (nothing is drawn).
std::optional<draw_error> draw_sci_picture(std::span<const std::uint8_t> file, sci_screens& screens,
                                           sci_interpreter rules = sci_interpreter::scummvm);

}  // namespace tessik::draw
