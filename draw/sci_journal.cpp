// The SCI drawing's undo log, kept apart from the drawing rules: plot() and
// the fill's runs note pixels before their first write, and undo() writes the
// noted values back.
#include "draw/sci_picture.h"

#include <algorithm>

#include "draw/bits.h"

namespace tessik::draw {

void sci_drawing::start_journal() {
    if (journal_noted_.empty()) journal_noted_.assign((sci_width * sci_height + 63) / 64, 0);
    earlier_.make_room();
    forget_journal();
    journal_on_ = true;
    saved_ = {palettes_, visual_on_, entry_, priority_on_, priority_, control_on_, control_, pattern_code_, ended_};
}

void sci_drawing::undo() {
    for (const journal_run& run : journal_) {
        if (run.count == 1) {  // as most of a line's runs
            screens_.visual[run.first] = earlier_.visual()[run.earlier];
            screens_.priority[run.first] = earlier_.priority()[run.earlier];
            screens_.control[run.first] = earlier_.control()[run.earlier];
            continue;
        }
        std::copy_n(earlier_.visual() + run.earlier, run.count, screens_.visual.begin() + run.first);
        std::copy_n(earlier_.priority() + run.earlier, run.count, screens_.priority.begin() + run.first);
        std::copy_n(earlier_.control() + run.earlier, run.count, screens_.control.begin() + run.first);
    }
    palettes_ = saved_.palettes;
    visual_on_ = saved_.visual_on;
    entry_ = saved_.entry;
    priority_on_ = saved_.priority_on;
    priority_ = saved_.priority;
    control_on_ = saved_.control_on;
    control_ = saved_.control;
    pattern_code_ = saved_.pattern_code;
    ended_ = saved_.ended;
    start_journal();
}

void sci_drawing::stop_journal() {
    journal_on_ = false;
    forget_journal();
}

// Empties the log, and unmarks its pixels a run at a time (a pixel alone at once).
void sci_drawing::forget_journal() {
    for (const journal_run& run : journal_) {
        if (run.count == 1) {  // as most of a line's runs
            journal_noted_[static_cast<std::size_t>(run.first >> 6)] &= ~(std::uint64_t{1} << (run.first & 63));
            continue;
        }
        for_each_word_of(run.first, run.first + run.count - 1, [&](int word, std::uint64_t bits) {
            journal_noted_[static_cast<std::size_t>(word)] &= ~bits;
            return true;
        });
    }
    journal_.clear();
    journal_pixels_ = 0;
}

// Makes room in the log for `count` pixels from `first` on, none noted yet: a
// run of their own, or more of the last run where they go on from it along its
// row. Returns where their earlier values go.
inline std::size_t sci_drawing::journal_room(int first, int count) {
    if (!journal_.empty() && journal_.back().first + journal_.back().count == first && first % sci_width != 0)
        journal_.back().count += count;
    else
        journal_.push_back({first, count, journal_pixels_});
    // The values go into room for every pixel, kept from journal to journal.
    const std::size_t at = journal_pixels_;
    journal_pixels_ += static_cast<std::size_t>(count);
    return at;
}

void sci_drawing::note(int first, int last) {
    const bool none_noted = for_each_word_of(first, last, [&](int word, std::uint64_t bits) {
        return (journal_noted_[static_cast<std::size_t>(word)] & bits) == 0;
    });
    if (none_noted) return note_new(first, last - first + 1);
    for (int i = first; i <= last; ++i)
        if (!noted(i)) note_pixel(i);  // the log's runs take them in as runs again
}

void sci_drawing::note_new(int first, int count) {
    for_each_word_of(first, first + count - 1, [&](int word, std::uint64_t bits) {
        journal_noted_[static_cast<std::size_t>(word)] |= bits;
        return true;
    });
    const std::size_t at = journal_room(first, count);
    std::copy_n(screens_.visual.begin() + first, count, earlier_.visual() + at);
    std::copy_n(screens_.priority.begin() + first, count, earlier_.priority() + at);
    std::copy_n(screens_.control.begin() + first, count, earlier_.control() + at);
}

// As note_new for one pixel: lines note a pixel at a time.
void sci_drawing::note_pixel(int i) {
    journal_noted_[static_cast<std::size_t>(i >> 6)] |= std::uint64_t{1} << (i & 63);
    const std::size_t at = journal_room(i, 1);
    // Each screen's room taken first: the bytes written could be any memory to the compiler.
    std::uint8_t* const visual = earlier_.visual() + at;
    std::uint8_t* const priority = earlier_.priority() + at;
    std::uint8_t* const control = earlier_.control() + at;
    *visual = screens_.visual[i];
    *priority = screens_.priority[i];
    *control = screens_.control[i];
}

}  // namespace tessik::draw
