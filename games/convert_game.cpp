#include "games/convert_game.h"

#include <algorithm>
#include <cstdio>

#include "base/parallel.h"

namespace tessik::games {

namespace {

// The size of an AGI256 bitmap (160 x 168 bytes), which a PICDIR entry may hold instead of a picture.
constexpr std::size_t agi256_bitmap_size = 160 * 168;

void convert_one(batch_picture& row, const batch_options& options, const picture_keeper& keep) {
    const game_picture& picture = *row.picture;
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
        if (conversion.end == ending::stopped || !options.keep_sci) row.conversion.sci = {};
        return;
    }
    if (const auto failure = keep(row)) {
        row.status = *failure;
        row.conversion.sci = {};
        return;
    }
    row.sci_bytes = conversion.sci.size();
    row.converted = true;
    row.status = "converted";
    for (const std::string& note : picture.notes) row.status += "; note: " + note;
    if (!options.keep_sci) row.conversion.sci = {};
}

}  // namespace

std::vector<batch_picture> convert_game(const std::vector<game_picture>& pictures, const batch_options& options,
                                        const picture_keeper& keep) {
    std::vector<batch_picture> rows;
    for (const game_picture& picture : pictures) {
        batch_picture& row = rows.emplace_back();
        row.picture = &picture;
        row.number = picture.number;
    }
    for (const int number : options.named) {
        const auto has = [&](const batch_picture& row) { return row.number == number; };
        if (std::any_of(rows.begin(), rows.end(), has)) continue;
        batch_picture& row = rows.emplace_back();
        row.number = number;
        row.status = "no picture " + std::to_string(number) + " in the game's directory";
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.number < b.number; });

    std::vector<batch_picture*> order;
    for (batch_picture& row : rows)
        if (row.picture != nullptr) order.push_back(&row);
    std::stable_sort(order.begin(), order.end(), [](const batch_picture* a, const batch_picture* b) {
        return a->picture->stream.size() > b->picture->stream.size();
    });
    run_parallel(order.size(), options.jobs, [&](std::size_t i) {
        convert_one(*order[i], options, keep);
        if (options.done != nullptr) ++*options.done;
    });
    return rows;
}

std::string patch_name(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "pic.%03d", number);
    return name;
}

}  // namespace tessik::games
