/*
 * Turns the entries read from a game into result rows and converts them on several threads, with
 * one template serving pictures and views alike. The overloads of convert_one, watch and entry_of
 * hold what differs between the two kinds. Each row is filled by a single job: the entry is
 * converted, handed to the caller's keeper, shown to the watcher, and then usually stripped of its
 * SCI bytes. Failures do not stop the batch; they end up as text in the row's status. The small
 * functions at the end name the patch files and format description lines.
 */
#include "games/convert_game.h"

#include <algorithm>
#include <cstdio>

#include "base/parallel.h"
#include "base/quoted.h"

namespace tessik::games {

namespace {

// The size of an AGI256 bitmap (160 x 168 bytes), which a PICDIR entry may hold instead of a picture.
constexpr std::size_t agi256_bitmap_size = 160 * 168;

// Empties an SCI file and gives its memory back (`= {}` would keep it).
void let_go(std::vector<std::uint8_t>& sci) { std::vector<std::uint8_t>().swap(sci); }

// A row converted whole and loadable, given to `keep`: converted, or its status says why not.
template <typename row_type, typename keeper_type>
bool kept(row_type& row, const keeper_type& keep) {
    // The keeper returns nothing on success, so a value here is the reason for failure and becomes
    // the whole status. The row then stays unconverted, without sci_bytes, and a watcher sees it
    // with its SCI file already dropped.
    if (const auto failure = keep(row)) {
        row.status = *failure;
        let_go(row.conversion.sci);
        return false;
    }
    // The size is recorded now because convert_rows may empty the SCI file afterwards.
    row.sci_bytes = row.conversion.sci.size();
    row.converted = true;
    row.status = "converted";
    return true;
}

void convert_one(batch_picture& row, const batch_options& options, const picture_keeper& keep) {
    const game_picture& picture = *row.picture;
    // An entry that could not be read has no stream to convert, so agi_bytes stays unset and the
    // keeper is not called.
    if (picture.bad) {
        row.status = *picture.bad;
        return;
    }
    row.agi_bytes = picture.stream.size();
    row.conversion = convert(picture.stream, options.how);
    const picture_conversion& conversion = row.conversion;
    if (conversion.end != ending::completed) {
        row.status = describe(conversion);
        if (conversion.end == ending::stopped && picture.stream.size() == agi256_bitmap_size)
            row.status += " (26880 bytes: the size of an AGI256 bitmap, not a picture)";
        // A picture too large to load is kept for a report all the same, marked as not written.
        if (conversion.end == ending::stopped) let_go(row.conversion.sci);
        return;
    }
    // The notes come after this call because kept() overwrites the status with "converted"; added
    // earlier, they would be lost.
    if (!kept(row, keep)) return;
    for (const std::string& note : picture.notes) row.status += "; note: " + note;
}

void convert_one(batch_view& row, const batch_options& options, const view_keeper& keep) {
    const game_picture& view = *row.view;
    if (view.bad) {
        row.status = *view.bad;
        return;
    }
    row.agi_bytes = view.stream.size();
    row.conversion = convert_view(view.stream, options.view);
    if (row.conversion.end != view_ending::completed) {
        row.status = describe(row.conversion);
        return;
    }
    if (!kept(row, keep)) return;
    if (!row.conversion.notes.empty())
        row.status += "; " + std::to_string(row.conversion.notes.size()) +
                      (row.conversion.notes.size() == 1 ? " cel" : " cels") +
                      " given transparent columns (wider than 127 pixels, or empty)";
    for (const std::string& note : view.notes) row.status += "; note: " + note;
}

void watch(const batch_options& options, batch_picture& row) {
    if (options.watch) options.watch(row);
}
void watch(const batch_options& options, batch_view& row) {
    if (options.watch_view) options.watch_view(row);
}

// Returns a reference to the pointer, so that convert_rows can set the entry as well as test it
// for null.
const game_picture*& entry_of(batch_picture& row) { return row.picture; }
const game_picture*& entry_of(batch_view& row) { return row.view; }

// One row for each entry read (in number order) and each number of `named`
// the game lacks; the largest entries are converted first, so that none is
// left to run alone at the end.
template <typename row_type, typename keeper_type>
std::vector<row_type> convert_rows(const std::vector<game_picture>& entries, const batch_options& options,
                                   const keeper_type& keep, const char* kind) {
    std::vector<row_type> rows;
    for (const game_picture& entry : entries) {
        row_type& row = rows.emplace_back();
        entry_of(row) = &entry;
        row.number = entry.number;
    }
    for (const int number : options.named) {
        const auto has = [&](const row_type& row) { return row.number == number; };
        // The test also sees rows added by this loop, so a number named twice gets one row.
        if (std::any_of(rows.begin(), rows.end(), has)) continue;
        row_type& row = rows.emplace_back();
        row.number = number;
        row.status = std::string("no ") + kind + " " + std::to_string(number) + " in the game's directory";
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.number < b.number; });

    // These pointers stay valid because rows neither grows nor is sorted again from here on.
    std::vector<row_type*> order;
    for (row_type& row : rows)
        if (entry_of(row) != nullptr) order.push_back(&row);
    // Unreadable entries have an empty stream and so come last. Only the order of work changes;
    // the rows themselves stay in number order.
    std::stable_sort(order.begin(), order.end(),
                     [](row_type* a, row_type* b) { return entry_of(*a)->stream.size() > entry_of(*b)->stream.size(); });
    // Each index leads to a different row, so the jobs need no lock on the rows. The watcher must
    // run before let_go, as it may want the SCI bytes, and the counter goes up only once the row
    // is finished.
    run_parallel(order.size(), options.jobs, [&](std::size_t i) {
        row_type& row = *order[i];
        convert_one(row, options, keep);
        watch(options, row);
        if (!options.keep_sci) let_go(row.conversion.sci);
        if (options.done != nullptr) ++*options.done;
    });
    for (row_type& row : rows)
        if (entry_of(row) == nullptr) watch(options, row);  // a number the game lacks
    return rows;
}

}  // namespace

std::vector<batch_picture> convert_game(const std::vector<game_picture>& pictures, const batch_options& options,
                                        const picture_keeper& keep) {
    return convert_rows<batch_picture>(pictures, options, keep, "picture");
}

std::vector<batch_view> convert_game_views(const std::vector<game_picture>& views, const batch_options& options,
                                           const view_keeper& keep) {
    return convert_rows<batch_view>(views, options, keep, "view");
}

std::string patch_name(int number) {
    char name[16];
    // Three digits is a minimum width: 7 gives pic.007 and 255 gives pic.255.
    std::snprintf(name, sizeof name, "pic.%03d", number);
    return name;
}

std::string view_patch_name(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "view.%03d", number);
    return name;
}

std::string description_line(const batch_view& view) {
    if (!view.converted || view.conversion.description.empty()) return {};
    char number[8];
    std::snprintf(number, sizeof number, "%03d\t", view.number);
    // Escaping keeps a description with line breaks on one line, so that the file holds one view
    // per line.
    return number + escaped_text(view.conversion.description) + "\n";
}

}  // namespace tessik::games
