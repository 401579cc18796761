// The SCI drawing's undo log, kept apart from the drawing rules: plot() and
// the fill's runs note pixels before their first write, and undo() writes the
// noted values back.
#include "draw/sci_picture.h"

#include <algorithm>
#include <cstring>

namespace tessik::draw {

void sci_drawing::start_journal() {
    if (journal_stamp_.empty()) journal_stamp_.assign(sci_width * sci_height, 0);
    journal_on_ = true;
    journal_.clear();
    journal_pixels_ = 0;
    if (++journal_epoch_ == 0) {  // the stamps wrapped: none may look noted
        std::fill(journal_stamp_.begin(), journal_stamp_.end(), 0);
        journal_epoch_ = 1;
    }
    saved_ = {palettes_, visual_on_, entry_, priority_on_, priority_, control_on_, control_, pattern_code_, ended_};
}

void sci_drawing::undo() {
    for (const journal_run& run : journal_) {
        std::copy_n(earlier_.visual.begin() + run.earlier, run.count, screens_.visual.begin() + run.first);
        std::copy_n(earlier_.priority.begin() + run.earlier, run.count, screens_.priority.begin() + run.first);
        std::copy_n(earlier_.control.begin() + run.earlier, run.count, screens_.control.begin() + run.first);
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
    journal_.clear();
    journal_pixels_ = 0;
}

void sci_drawing::note(int first, int last) {
    const std::uint8_t* stamp = journal_stamp_.data();
    for (int i = first; i <= last;) {
        if (noted(i)) {
            ++i;
            continue;
        }
        // Up to the next pixel noted already, or the end.
        const void* found = std::memchr(stamp + i + 1, journal_epoch_, static_cast<std::size_t>(last - i));
        const int end = found ? static_cast<int>(static_cast<const std::uint8_t*>(found) - stamp) : last + 1;
        note_new(i, end - i);
        i = end;
    }
}

// Makes room in the log for `count` pixels from `first` on, none noted yet: a
// run of their own, or more of the last run where they go on from it along its
// row. Returns where their earlier values go.
std::size_t sci_drawing::journal_room(int first, int count) {
    if (!journal_.empty() && journal_.back().first + journal_.back().count == first && first % sci_width != 0)
        journal_.back().count += count;
    else
        journal_.push_back({first, count, journal_pixels_});
    // The values go into room kept from journal to journal, grown twice over when short.
    const std::size_t at = journal_pixels_;
    journal_pixels_ += static_cast<std::size_t>(count);
    if (journal_pixels_ > earlier_.visual.size())
        for (std::vector<std::uint8_t>* plane : {&earlier_.visual, &earlier_.priority, &earlier_.control})
            plane->resize(std::max(journal_pixels_, 2 * plane->size()));
    return at;
}

void sci_drawing::note_new(int first, int count) {
    std::fill_n(journal_stamp_.begin() + first, count, journal_epoch_);
    const std::size_t at = journal_room(first, count);
    std::copy_n(screens_.visual.begin() + first, count, earlier_.visual.begin() + at);
    std::copy_n(screens_.priority.begin() + first, count, earlier_.priority.begin() + at);
    std::copy_n(screens_.control.begin() + first, count, earlier_.control.begin() + at);
}

void sci_drawing::note_pixel(int i) {
    journal_stamp_[i] = journal_epoch_;
    const std::size_t at = journal_room(i, 1);
    earlier_.visual[at] = screens_.visual[i];
    earlier_.priority[at] = screens_.priority[i];
    earlier_.control[at] = screens_.control[i];
}

}  // namespace tessik::draw
