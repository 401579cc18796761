// The SCI drawing's undo log, kept apart from the drawing rules: plot() notes
// each pixel before its first write, and undo() writes the noted values back.
#include "draw/sci_picture.h"

#include <algorithm>

namespace tessik::draw {

void sci_drawing::start_journal() {
    if (journal_stamp_.empty()) {
        journal_stamp_.assign(sci_width * sci_height, 0);
        // Room for every pixel, each noted once at most: noting never moves the log.
        journal_.reserve(sci_width * sci_height);
    }
    journal_on_ = true;
    journal_.clear();
    if (++journal_epoch_ == 0) {  // the stamps wrapped: none may look noted
        std::fill(journal_stamp_.begin(), journal_stamp_.end(), 0);
        journal_epoch_ = 1;
    }
    saved_ = {palettes_, visual_on_, entry_, priority_on_, priority_, control_on_, control_, pattern_code_, ended_};
}

void sci_drawing::undo() {
    for (auto entry = journal_.rbegin(); entry != journal_.rend(); ++entry) {
        screens_.visual[entry->index] = entry->visual;
        screens_.priority[entry->index] = entry->priority;
        screens_.control[entry->index] = entry->control;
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
}

}  // namespace tessik::draw
