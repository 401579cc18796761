// A whole game's pictures (or views) converted at once: the batch front door
// beside the game reader. It converts on N threads and makes one row per
// picture or view; where the SCI files go is the caller's (a hook called on
// the converting thread).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "games/game.h"
#include "tessik/convert.h"
#include "tessik/view.h"

namespace tessik::games {

// One picture of the batch.
struct batch_picture {
    int number = 0;
    const game_picture* picture = nullptr;  // none for a number named one by one that the game lacks
    picture_conversion conversion;          // of the entry's stream, when it was read
    std::optional<std::size_t> agi_bytes;   // the stream's size, when the entry was read
    std::optional<std::size_t> sci_bytes;   // the SCI file's size, when it was kept (the hook succeeded)
    bool converted = false;                 // converted whole, loadable and kept
    std::string status;                     // "converted" (and the entry's notes), or why not
};

// One view of the batch.
struct batch_view {
    int number = 0;
    const game_picture* view = nullptr;   // none for a number named one by one that the game lacks
    view_conversion conversion;           // of the entry's resource, when it was read
    std::optional<std::size_t> agi_bytes;  // the resource's size, when the entry was read
    std::optional<std::size_t> sci_bytes;  // the SCI file's size, when it was kept (the hook succeeded)
    bool converted = false;                // converted, loadable and kept
    std::string status;                    // "converted" (and what the conversion noted), or why not
};
// Looks at one picture's row once it is done (converted or not), on its converting
// thread and before its SCI file is let go: to add to its status, or to show the
// picture in a report. The rows of numbers named one by one that the game lacks
// are looked at too, after the others, on the calling thread.
using picture_watcher = std::function<void(batch_picture&)>;
// The same for a view's row.
using view_watcher = std::function<void(batch_view&)>;

struct batch_options {
    mode how = mode::literal;
    view_options view;                        // how views are converted
    unsigned jobs = 0;                        // pictures at a time; 0: one per usable core
    std::span<const int> named;               // numbers named one by one: a row for each the game lacks
    bool keep_sci = false;                    // keep each SCI file in its row (else dropped once watched)
    std::atomic<std::size_t>* done = nullptr;  // counts the pictures done, for a progress line
    picture_watcher watch;                     // called for each picture's row
    view_watcher watch_view;                   // called for each view's row
};

// Keeps one converted picture (writes its patch file, say); returns the row's
// status when that fails. Called on the converting thread, for each picture
// converted whole and small enough to load.
using picture_keeper = std::function<std::optional<std::string>(const batch_picture&)>;

// The pictures read (in number order) and the numbers of `named` the game
// lacks, one row each in number order; the largest pictures are converted
// first, so that none is left to run alone at the end.
std::vector<batch_picture> convert_game(const std::vector<game_picture>& pictures, const batch_options& options,
                                        const picture_keeper& keep);

// The same for a game's views.
using view_keeper = std::function<std::optional<std::string>(const batch_view&)>;
std::vector<batch_view> convert_game_views(const std::vector<game_picture>& views, const batch_options& options,
                                           const view_keeper& keep);

// The name of a picture's SCI patch file: pic.NNN.
std::string patch_name(int number);
// The name of a view's SCI patch file: view.NNN.
std::string view_patch_name(int number);

// The file of the views' descriptions, beside the patch files, and a view's
// line of it: its number, a tab and its description, control characters
// escaped. Empty for a view that did not convert or has no description.
inline constexpr char descriptions_name[] = "descriptions.txt";
std::string description_line(const batch_view& view);

}  // namespace tessik::games
