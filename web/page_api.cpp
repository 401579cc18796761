// What the browser page calls in the WebAssembly build: a game read from a
// folder of the in-memory file system, each picture and view converted through
// the batch front door into the row tessik-game prints, and judged and drawn by
// the preview's drawing. Results go to JavaScript as JSON text; the SCI file and
// the screens' pixels stay in buffers here that it copies out.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "games/convert_game.h"
#include "games/game.h"
#include "preview/figures.h"
#include "preview/images.h"
#include "preview/view_sheet.h"
#include "tessik/convert.h"
#include "tessik/view.h"

namespace {

using namespace tessik;

struct page_state {
    games::game_reading reading;         // the game's pictures
    games::game_reading views;           // and its views
    std::string text;                    // the last JSON answer
    std::span<const std::uint8_t> agi;   // the last game entry's AGI stream converted
    std::vector<std::uint8_t> sci;       // the last SCI file
    std::vector<std::uint8_t> pixels;    // the last picture's images, one after another
};
page_state state;

constexpr char memory_message[] = "not enough memory: the page gives one worker at most " TESSIK_WEB_MEMORY;

// A JSON string of UTF-8 text; with `bytes`, of bytes in any encoding, each one
// above 0x7F as the character of that number (which JavaScript turns back into the byte).
void add_escaped(std::string& out, std::string_view text, bool bytes = false) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || (bytes && byte > 0x7F)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

void add_field(std::string& out, const char* name) {
    if (out.back() != '{') out += ',';
    add_escaped(out, name);
    out += ':';
}

void add_text(std::string& out, const char* name, std::string_view text) {
    add_field(out, name);
    add_escaped(out, text);
}

// Text from the game (a view's description), byte for byte.
void add_game_text(std::string& out, const char* name, std::string_view text) {
    add_field(out, name);
    add_escaped(out, text, true);
}

void add_number(std::string& out, const char* name, double value) {
    add_field(out, name);
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", value);
    out += number;
}

void add_flag(std::string& out, const char* name, bool value) {
    add_field(out, name);
    out += value ? "true" : "false";
}

void add_match(std::string& out, const char* name, const preview::picture_match& match) {
    add_field(out, name);
    out += '{';
    for (const preview::screen_kind kind : preview::every_screen) {
        const preview::screen_match& screen = match.of(kind);
        add_field(out, preview::screen_name(kind));
        out += "[" + std::to_string(screen.matching) + "," + std::to_string(screen.compared) + "]";
    }
    out += '}';
}

void add_interpreter(std::string& out, const char* name, const preview::interpreter_figures& figures) {
    add_field(out, name);
    out += '{';
    add_flag(out, "drawn", figures.drawn);
    add_text(out, "problem", figures.problem);
    add_match(out, "match", figures.match);
    out += '}';
}

// Appends one image's pixels to the buffer and its description to the answer.
void add_image(std::string& out, const std::string& key, const preview::indexed_image& image) {
    if (out.back() != '[') out += ',';
    out += '{';
    add_text(out, "key", key);
    add_number(out, "width", image.width);
    add_number(out, "height", image.height);
    add_number(out, "offset", static_cast<double>(state.pixels.size()));
    std::string palette;
    for (const preview::rgb& colour : image.palette) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", colour.red, colour.green, colour.blue);
        palette += hex;
    }
    add_text(out, "palette", palette);
    out += '}';
    state.pixels.insert(state.pixels.end(), image.pixels.begin(), image.pixels.end());
}

// The images the report shows: per screen the AGI one (widened), the SCI one
// by ScummVM's rules and the difference map; Sierra's interpreter's too where
// it draws otherwise.
void add_images(std::string& out, const preview::drawn_picture& drawn, bool exact) {
    using preview::screen_kind;
    const auto how = exact ? preview::value_mapping::exact : preview::value_mapping::conversion;
    add_field(out, "images");
    out += '[';
    add_image(out, "agi-visual", preview::agi_screen_image(drawn.agi.visual));
    add_image(out, "agi-priority", preview::agi_screen_image(drawn.agi.priority));
    if (drawn.figures.compared) {
        const bool sierra_differs = !preview::same_screens(drawn.scummvm, drawn.original);
        for (const screen_kind kind : preview::every_screen) {
            const std::string screen = preview::screen_name(kind);
            add_image(out, "sci-" + screen, preview::sci_screen_image(preview::sci_screen(drawn.scummvm, kind)));
            add_image(out, "difference-" + screen, preview::difference_map(kind, drawn.agi, drawn.scummvm, how));
            if (!sierra_differs) continue;
            add_image(out, "sci-" + screen + "-original",
                      preview::sci_screen_image(preview::sci_screen(drawn.original, kind)));
            add_image(out, "difference-" + screen + "-original",
                      preview::difference_map(kind, drawn.agi, drawn.original, how));
        }
    }
    out += ']';
}

// A conversion's answer, begun: what the last answer left (its text, files and pixels) let go.
std::string& new_conversion() {
    state.agi = {};
    state.sci.clear();
    state.pixels.clear();
    state.text = "{";
    return state.text;
}

// One picture's row, as tessik-game makes it: through the batch front door, one picture at a time
// (the page's workers are its threads).
const char* convert_one(games::game_picture picture, bool exact) {
    std::string& out = new_conversion();
    games::batch_options options;
    options.how = exact ? mode::exact : mode::literal;
    options.jobs = 1;
    options.keep_sci = true;  // the patch file, or one too large to load that the report shows all the same
    std::vector<games::game_picture> pictures;
    pictures.push_back(std::move(picture));
    std::vector<games::batch_picture> rows = games::convert_game(pictures, options, [](const games::batch_picture&) {
        return std::optional<std::string>();  // kept here; the page zips it
    });
    games::batch_picture& row = rows.front();
    // As tessik-game's row says after the literal translation, with the page's way of asking for the other.
    if (!exact && row.conversion.end == ending::too_large)
        row.status += "; the exact conversion (the page without its literal switch) may give a smaller one";
    add_number(out, "number", row.number);
    if (row.agi_bytes) add_number(out, "agi_bytes", static_cast<double>(*row.agi_bytes));
    add_flag(out, "converted", row.converted);
    add_text(out, "status", row.status);
    // The SCI file the report shows: the patch file, or one too large to load; none for a stop.
    state.sci = std::move(row.conversion.sci);
    if (!state.sci.empty()) add_number(out, "sci_bytes", static_cast<double>(state.sci.size()));
    out += '}';
    return out.c_str();
}

// A picture's figures in the report, and its images when asked.
const char* measure_one(std::span<const std::uint8_t> agi, std::span<const std::uint8_t> sci, bool exact,
                        bool converted, bool images) {
    std::string& out = state.text;
    out = "{";
    state.pixels.clear();
    const auto drawn = preview::draw_picture(agi, sci, exact);
    const preview::picture_figures& figures = drawn->figures;
    add_flag(out, "compared", figures.compared);
    add_text(out, "agi_problem", figures.agi_problem);
    add_number(out, "order", preview::report_order(converted, figures));
    if (figures.compared) {
        add_interpreter(out, "scummvm", figures.scummvm);
        add_interpreter(out, "sierra", figures.original);
        add_flag(out, "sierra_differs", !preview::same_screens(drawn->scummvm, drawn->original));
    }
    if (images) add_images(out, *drawn, exact);
    out += '}';
    return out.c_str();
}

// One view's row, as tessik-game makes it, with its line of descriptions.txt.
const char* convert_view_one(games::game_picture view, bool early) {
    std::string& out = new_conversion();
    games::batch_options options;
    options.view.early = early;
    options.jobs = 1;
    options.keep_sci = true;
    std::vector<games::game_picture> views;
    views.push_back(std::move(view));
    std::vector<games::batch_view> rows = games::convert_game_views(views, options, [](const games::batch_view&) {
        return std::optional<std::string>();  // kept here; the page zips it
    });
    games::batch_view& row = rows.front();
    add_number(out, "number", row.number);
    if (row.agi_bytes) add_number(out, "agi_bytes", static_cast<double>(*row.agi_bytes));
    add_flag(out, "converted", row.converted);
    add_text(out, "status", row.status);
    if (!row.conversion.description.empty()) add_game_text(out, "description", row.conversion.description);
    add_game_text(out, "description_line", games::description_line(row));
    state.sci = std::move(row.conversion.sci);
    if (!state.sci.empty()) add_number(out, "sci_bytes", static_cast<double>(state.sci.size()));
    out += '}';
    return out.c_str();
}

// A view's figures in the report, and with `images` its two sheets (AGI cels
// widened, SCI cels as Sierra's interpreter places them, a row higher when `early`).
const char* measure_view_one(std::span<const std::uint8_t> agi, std::span<const std::uint8_t> sci, bool early,
                             bool images) {
    std::string& out = state.text;
    out = "{";
    state.pixels.clear();
    const preview::drawn_views drawn = preview::draw_views(agi, sci, early);
    const preview::view_figures& figures = drawn.figures;
    add_flag(out, "compared", figures.compared);
    // Drawing a view whose cels all share one large cel's bytes may take more than a worker has.
    add_text(out, "problem", figures.problem == std::bad_alloc().what() ? memory_message : figures.problem);
    add_number(out, "cels", static_cast<double>(figures.cels));
    add_number(out, "judged", static_cast<double>(figures.judged));
    add_number(out, "matching", static_cast<double>(figures.matching));
    add_number(out, "differing", static_cast<double>(figures.differing));
    add_number(out, "grown", static_cast<double>(figures.grown));
    if (images) {
        add_field(out, "images");
        out += '[';
        if (drawn.agi) add_image(out, "agi", preview::view_sheet(*drawn.agi, 2));
        if (drawn.sci) add_image(out, "sci", preview::view_sheet(*drawn.sci, 1));
        out += ']';
    }
    out += '}';
    return out.c_str();
}

// The answer of `work`, or {"error": why it failed}: memory runs out at the
// build's cap (a picture stream far larger than any game holds).
template <typename Work>
const char* guarded(Work work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        state.text = "{";
        add_text(state.text, "error", memory_message);
        state.text += '}';
    } catch (const std::exception& error) {
        state.text = "{";
        add_text(state.text, "error", error.what());
        state.text += '}';
    }
    state.sci.clear();
    state.pixels.clear();
    state.agi = {};
    return state.text.c_str();
}

// The entries of a reading as [{number, agi_bytes}], an entry that could not be
// read without its size (its conversion gives the reason).
void add_entries(std::string& out, const char* name, const games::game_reading& reading) {
    add_field(out, name);
    out += '[';
    for (const games::game_picture& entry : reading.pictures) {
        if (out.back() != '[') out += ',';
        out += '{';
        add_number(out, "number", entry.number);
        if (!entry.bad) add_number(out, "agi_bytes", static_cast<double>(entry.stream.size()));
        out += '}';
    }
    out += ']';
}

// Converts entry `index` of `reading` (the game read last) through `convert`; its
// bytes stay with the reading until the next game is read, for the drawing after.
template <typename converter>
const char* convert_read_entry(const games::game_reading& reading, int index, const char* missing,
                               const converter& convert) {
    if (index < 0 || static_cast<std::size_t>(index) >= reading.pictures.size()) return missing;
    const games::game_picture& entry = reading.pictures[static_cast<std::size_t>(index)];
    return guarded([&] {
        const char* answer = convert(entry);
        state.agi = entry.stream;
        return answer;
    });
}

// Converts the `size` bytes at `data`, as entry `number`, through `convert`.
template <typename converter>
const char* convert_bytes(const std::uint8_t* data, std::size_t size, int number, const converter& convert) {
    return guarded([&] {
        games::game_picture entry;
        entry.number = number;
        entry.stream.assign(data, data + size);
        return convert(std::move(entry));
    });
}

}  // namespace

extern "C" {

// Reads the game in `folder`: {"error": why there is none} or {"pictures": [...], "views": [...]}
// (see add_entries), and "views_error" when its views cannot be read, which tessik-game
// says beside converting the pictures. A v2 game without a VIEWDIR has no views.
EMSCRIPTEN_KEEPALIVE const char* tessik_open_game(const char* folder) {
    return guarded([&] {
        std::string& out = state.text;
        out = "{";
        state.reading = {};
        state.views = {};
        const games::found_game game = games::find_game(folder);
        if (!game.files) {
            add_text(out, "error", game.error);
            out += '}';
            return out.c_str();
        }
        state.reading = games::read_pictures(*game.files);
        if (!state.reading.ok()) {
            add_text(out, "error", state.reading.error);
            out += '}';
            return out.c_str();
        }
        add_entries(out, "pictures", state.reading);
        state.views = games::read_views(*game.files);
        const bool no_viewdir = game.files->kind != games::layout::v3 && game.files->view_directory.empty();
        if (!state.views.ok() && !no_viewdir) add_text(out, "views_error", state.views.error);
        add_entries(out, "views", state.views);
        out += '}';
        return out.c_str();
    });
}

// Converts picture `index` of the game read last (an index into its pictures).
EMSCRIPTEN_KEEPALIVE const char* tessik_convert_entry(int index, int exact) {
    return convert_read_entry(state.reading, index, "{\"error\":\"no such picture\"}",
                              [&](games::game_picture picture) { return convert_one(std::move(picture), exact != 0); });
}

// Converts a bare picture stream of `size` bytes at `data`, as picture `number`.
EMSCRIPTEN_KEEPALIVE const char* tessik_convert_stream(const std::uint8_t* data, std::size_t size, int number,
                                                       int exact) {
    return convert_bytes(data, size, number,
                         [&](games::game_picture picture) { return convert_one(std::move(picture), exact != 0); });
}

// Converts view `index` of the game read last (an index into its views), for
// early SCI0 interpreters when `early` is 1.
EMSCRIPTEN_KEEPALIVE const char* tessik_convert_view_entry(int index, int early) {
    return convert_read_entry(state.views, index, "{\"error\":\"no such view\"}",
                              [&](games::game_picture view) { return convert_view_one(std::move(view), early != 0); });
}

// A bare AGI view resource of `size` bytes at `data`, as view `number` (for the tests).
EMSCRIPTEN_KEEPALIVE const char* tessik_convert_view(const std::uint8_t* data, std::size_t size, int number, int early) {
    return convert_bytes(data, size, number,
                         [&](games::game_picture view) { return convert_view_one(std::move(view), early != 0); });
}

// An AGI view and the view patch file made of it (none when it did not convert; for early SCI0
// interpreters when `early` is 1) drawn and judged: {"compared", "problem", "cels", "judged",
// "matching", "differing", "grown"}, with `images` also {"images": [...]}, the sheets' pixels in the
// buffer.
EMSCRIPTEN_KEEPALIVE const char* tessik_measure_view(const std::uint8_t* agi, std::size_t agi_size,
                                                     const std::uint8_t* sci, std::size_t sci_size, int early,
                                                     int images) {
    return guarded([&] { return measure_view_one({agi, agi_size}, {sci, sci_size}, early != 0, images != 0); });
}

// An AGI stream and the SCI file made of it (none for a stop) drawn and judged:
// {"compared", "agi_problem", "order", "scummvm", "sierra"}, with `images` also
// {"images": [...]}, their pixels in the buffer.
EMSCRIPTEN_KEEPALIVE const char* tessik_measure(const std::uint8_t* agi, std::size_t agi_size, const std::uint8_t* sci,
                                                std::size_t sci_size, int exact, int converted, int images) {
    return guarded([&] { return measure_one({agi, agi_size}, {sci, sci_size}, exact != 0, converted != 0, images != 0); });
}

// The last conversion's AGI stream and SCI file (also a stop's), and the images' pixels.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tessik_agi_data() { return state.agi.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t tessik_agi_size() { return state.agi.size(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tessik_sci_data() { return state.sci.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t tessik_sci_size() { return state.sci.size(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tessik_pixels_data() { return state.pixels.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t tessik_pixels_size() { return state.pixels.size(); }

}  // extern "C"
