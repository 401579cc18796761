#include "preview/report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/parallel.h"
#include "preview/png_image.h"
#include "preview/view_sheet.h"
#include "streams/codes.h"

namespace tessik::preview {

using namespace draw;
namespace fs = std::filesystem;

namespace {

constexpr const char* images_folder = "images";

// Writes one image through the report's writer.
std::optional<std::string> write_image(const file_writer& write, const std::string& path, const indexed_image& image) {
    std::vector<std::uint8_t> bytes;
    if (auto error = png_bytes(image, bytes)) return error;
    return write(path, bytes);
}

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// 12345 as "12,345".
std::string with_commas(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

std::string picture_name(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d", number);
    return text;
}

// The class that colours a share: all matching, nearly, or far off.
const char* share_class(double share) { return share >= 1.0 ? "ok" : share >= 0.99 ? "near" : share >= 0.9 ? "off" : "bad"; }

std::string share_cell(double share) {
    return std::string("<td class=\"") + share_class(share) + "\">" + percentage(share) + "</td>";
}

std::string draw_problem(const std::optional<draw_error>& error) {
    return error ? error->message + " (byte offset " + std::to_string(error->offset) + ")" : "";
}

// A picture drawn in both formats, and its SCI file by both interpreters' rules.
struct drawn_picture {
    agi_screens agi;
    sci_screens scummvm, original;
    picture_figures figures;
};

std::unique_ptr<drawn_picture> draw_picture(std::span<const std::uint8_t> agi, std::span<const std::uint8_t> sci,
                                            bool exact) {
    auto drawn = std::make_unique<drawn_picture>();
    picture_figures& f = drawn->figures;
    if (agi.empty()) return drawn;
    const auto agi_error = draw_agi_picture(agi, drawn->agi);
    f.agi_drawn = !agi_error;
    f.agi_problem = draw_problem(agi_error);
    if (sci.empty()) return drawn;
    f.compared = true;
    const value_mapping how = exact ? value_mapping::exact : value_mapping::conversion;
    const auto judge = [&](sci_interpreter rules, sci_screens& screens, interpreter_figures& figures) {
        const auto error = draw_sci_picture(sci, screens, rules);
        figures.drawn = !error;
        figures.problem = draw_problem(error);
        figures.match = compare_pictures(drawn->agi, screens, how);
    };
    judge(sci_interpreter::scummvm, drawn->scummvm, f.scummvm);
    judge(sci_interpreter::original, drawn->original, f.original);
    return drawn;
}

bool same_screens(const sci_screens& a, const sci_screens& b) {
    return a.visual == b.visual && a.priority == b.priority && a.control == b.control;
}

const std::array<std::uint8_t, sci_width * sci_height>& sci_screen(const sci_screens& sci, screen_kind kind) {
    return kind == screen_kind::visual ? sci.visual : kind == screen_kind::priority ? sci.priority : sci.control;
}

// What one picture puts on the page and in the images folder.
struct picture_page {
    picture_figures figures;
    std::string section;  // its HTML
    std::string error;    // an image that could not be written
};

class section_writer {
public:
    section_writer(const std::string& folder, const report_picture& picture, bool exact, const file_writer& write)
        : folder_(folder), picture_(picture), exact_(exact), write_(write), name_(picture_name(picture.number)) {}

    picture_page write() {
        const auto drawn = draw_picture(picture_.agi, picture_.sci, exact_);
        page_.figures = drawn->figures;
        const picture_figures& f = page_.figures;
        html_ += "<section class=\"picture\" id=\"p" + name_ + "\">\n<h2>Picture " + std::to_string(picture_.number) +
                 " <small class=\"" + (picture_.converted ? "ok" : "bad") + "\">" + escaped(picture_.status) +
                 "</small></h2>\n";
        html_ += "<p class=\"facts\">AGI " + size_text(picture_.agi) + " &middot; SCI " + size_text(picture_.sci);
        if (!picture_.converted && !picture_.sci.empty()) html_ += ", <span class=\"bad\">not written</span>";
        if (picture_.sci.size() > sci::largest_loadable_file)
            html_ += " <span class=\"bad\">(over the " + with_commas(sci::largest_loadable_file) +
                     " bytes Sierra's interpreter loads)</span>";
        html_ += "</p>\n";
        if (!f.agi_problem.empty()) note("The AGI picture does not draw to its end: " + f.agi_problem + ".");
        if (picture_.agi.empty()) return finish();
        if (f.compared) figures_table();
        screens_block(*drawn, screen_kind::visual, drawn->scummvm, "", false);
        for (const screen_kind kind : {screen_kind::priority, screen_kind::control}) {
            html_ += std::string("<details><summary>") + (kind == screen_kind::priority ? "Priority" : "Control") +
                     " screens</summary>\n";
            screens_block(*drawn, kind, drawn->scummvm, "", false);
            html_ += "</details>\n";
        }
        if (f.compared && !same_screens(drawn->scummvm, drawn->original)) {
            html_ += "<details><summary>Sierra's interpreter draws it differently</summary>\n";
            for (const screen_kind kind : every_screen) screens_block(*drawn, kind, drawn->original, "-original", true);
            html_ += "</details>\n";
        }
        return finish();
    }

private:
    static std::string size_text(const std::vector<std::uint8_t>& bytes) {
        return bytes.empty() ? "none" : with_commas(static_cast<long long>(bytes.size())) + " bytes";
    }

    picture_page finish() {
        html_ += "</section>\n";
        page_.section = std::move(html_);
        return std::move(page_);
    }

    void note(const std::string& text) { html_ += "<p class=\"note\">" + escaped(text) + "</p>\n"; }

    void figures_table() {
        html_ += "<div class=\"scroll\"><table class=\"figures\"><tr><th>SCI drawn by</th><th>visual</th>"
                 "<th>priority</th><th>control</th></tr>\n";
        for (const auto& [label, figures] : {std::pair{"ScummVM", &page_.figures.scummvm},
                                             std::pair{"Sierra's", &page_.figures.original}}) {
            html_ += std::string("<tr><td>") + label + "</td>";
            for (const screen_kind kind : every_screen) html_ += share_cell(figures->match.of(kind).share());
            html_ += "</tr>\n";
        }
        html_ += "</table></div>\n";
        for (const auto& [label, figures] : {std::pair{"ScummVM", &page_.figures.scummvm},
                                             std::pair{"Sierra's interpreter", &page_.figures.original}})
            if (!figures->drawn) note(std::string(label) + " does not draw the SCI picture to its end: " + figures->problem + ".");
    }

    // Writes one image and returns its <figure>.
    std::string figure(const std::string& file, const indexed_image& image, const std::string& caption) {
        if (const auto error = write_image(write_, folder_ + "/" + images_folder + "/" + file, image))
            if (page_.error.empty()) page_.error = "cannot write image '" + file + "': " + *error;
        return "<figure><img src=\"" + std::string(images_folder) + "/" + file + "\" width=\"" +
               std::to_string(image.width) + "\" height=\"" + std::to_string(image.height) + "\" alt=\"" +
               escaped(caption) + "\"><figcaption>" + escaped(caption) + "</figcaption></figure>\n";
    }

    // One screen: the AGI picture's, the SCI picture's as `rules` draw it, the difference map.
    void screens_block(const drawn_picture& drawn, screen_kind kind, const sci_screens& sci, const std::string& suffix,
                       bool sierra) {
        const std::string screen = screen_name(kind);
        const std::string by = sierra ? ", Sierra's interpreter" : ", ScummVM";
        html_ += "<div class=\"screens\">\n";
        if (!sierra) {
            if (kind == screen_kind::control)
                html_ += "<figure><div class=\"empty\">AGI has no control screen: its control lines are priorities 0 "
                         "to 3 of the priority screen</div><figcaption>AGI control</figcaption></figure>\n";
            else
                html_ += figure(name_ + "-agi-" + screen + ".png",
                                agi_screen_image(kind == screen_kind::visual ? drawn.agi.visual : drawn.agi.priority),
                                "AGI " + screen + " (widened)");
        }
        if (page_.figures.compared) {
            html_ += figure(name_ + "-sci-" + screen + suffix + ".png", sci_screen_image(sci_screen(sci, kind)),
                            "SCI " + screen + by);
            html_ += figure(name_ + "-difference-" + screen + suffix + ".png",
                            difference_map(kind, drawn.agi, sci, exact_ ? value_mapping::exact : value_mapping::conversion),
                            "difference, " + screen + by);
        }
        html_ += "</div>\n";
    }

    const std::string& folder_;
    const report_picture& picture_;
    bool exact_;
    const file_writer& write_;
    std::string name_;
    std::string html_;
    picture_page page_;
};

// One view's section: both sheets (the SCI view as Sierra's interpreter reads
// it) and the figures of every cel.
picture_page view_section(const std::string& folder, const report_view& view, const file_writer& write) {
    picture_page page;
    const std::string name = "v" + picture_name(view.number);
    std::string html = "<section class=\"picture view\" id=\"" + name + "\">\n<h2>View " + std::to_string(view.number) +
                       " <small class=\"" + (view.converted ? "ok" : "bad") + "\">" + escaped(view.status) +
                       "</small></h2>\n";
    const auto size_text = [](const std::vector<std::uint8_t>& bytes) {
        return bytes.empty() ? std::string("none") : with_commas(static_cast<long long>(bytes.size())) + " bytes";
    };
    html += "<p class=\"facts\">AGI " + size_text(view.agi) + " &middot; SCI " + size_text(view.sci) + "</p>\n";
    if (!view.description.empty())
        html += "<p class=\"description\">Description (inventory text): &ldquo;" + escaped(view.description) +
                "&rdquo;</p>\n";
    std::optional<drawn_view> agi, sci;
    try {
        if (!view.agi.empty()) agi = draw_agi_view(view.agi);
        if (!view.sci.empty()) sci = draw_sci_view(view.sci, sci::reading::sierra, false);
    } catch (const std::exception& error) {
        html += "<p class=\"note\">It cannot be drawn: " + escaped(error.what()) + ".</p>\n";
    }
    if (agi && sci) {
        const view_comparison compared = compare_views(*agi, *sci);
        std::size_t judged = 0, matching = 0;
        for (const cel_comparison& cel : compared.each) {
            judged += cel.judged;
            matching += cel.matching;
        }
        html += "<div class=\"scroll\"><table class=\"figures\"><tr><th>cels</th><th>pixels</th><th>match</th>"
                "<th>cels differing</th><th>in larger rectangles</th></tr>\n<tr><td>" +
                std::to_string(compared.cels) + "</td><td>" + with_commas(static_cast<long long>(judged)) + "</td>" +
                share_cell(judged == 0 ? 1.0 : static_cast<double>(matching) / static_cast<double>(judged)) + "<td>" +
                std::to_string(compared.differing) + "</td><td>" + std::to_string(compared.grown) +
                "</td></tr>\n</table></div>\n";
    }
    html += "<div class=\"sheets\">\n";
    const auto sheet = [&](const std::string& file, const indexed_image& image, const std::string& caption) {
        if (const auto error = write_image(write, folder + "/" + images_folder + "/" + file, image))
            if (page.error.empty()) page.error = "cannot write image '" + file + "': " + *error;
        html += "<figure><img src=\"" + std::string(images_folder) + "/" + file + "\" width=\"" +
                std::to_string(image.width) + "\" height=\"" + std::to_string(image.height) + "\" alt=\"" + caption +
                "\"><figcaption>" + caption + "</figcaption></figure>\n";
    };
    if (agi) sheet(name + "-agi.png", scaled(view_sheet(*agi, 2), 2), "AGI cels (widened)");
    if (sci) sheet(name + "-sci.png", scaled(view_sheet(*sci, 1), 2), "SCI cels, Sierra's interpreter");
    html += "</div>\n</section>\n";
    page.section = std::move(html);
    return page;
}

// The views' part of the page: a line of totals, then each view in number order.
std::string views_part(std::span<const report_view> views, const std::vector<picture_page>& pages) {
    if (views.empty()) return {};
    int converted = 0;
    long long agi = 0, sci = 0;
    for (const report_view& view : views) {
        converted += view.converted;
        agi += static_cast<long long>(view.agi.size());
        if (view.converted) sci += static_cast<long long>(view.sci.size());
    }
    std::string html = "<h2 id=\"views\">Views</h2>\n<p class=\"muted\">" + std::to_string(views.size()) + " views, " +
                       std::to_string(converted) + " converted; AGI " + with_commas(agi) + " bytes, SCI " +
                       with_commas(sci) + " bytes. Each loop is a row of its cels; a checkerboard where a cel draws "
                       "nothing. Every pixel of every cel is judged, transparent ones too, with each SCI cel placed as "
                       "Sierra's interpreter places it.</p>\n";
    for (const picture_page& page : pages) html += page.section;
    return html;
}

// Each picture's page section, drawn on `jobs` threads.
std::vector<picture_page> write_sections(const std::string& folder, const report_options& options,
                                         std::span<const report_picture> pictures, const file_writer& write) {
    std::vector<picture_page> pages(pictures.size());
    run_parallel(pictures.size(), static_cast<unsigned>(std::max(0, options.jobs)), [&](std::size_t i) {
        pages[i] = section_writer(folder, pictures[i], options.exact, write).write();
    });
    return pages;
}

// The order of the page: pictures that did not convert, then the lowest worst share first.
double order_key(const report_picture& picture, const picture_page& page) {
    if (!picture.converted) return -1.0;
    return page.figures.compared ? page.figures.scummvm.match.worst() : 2.0;
}

constexpr char style[] = R"(
:root { --ink: #1d1e24; --muted: #5d606b; --line: #d9dbe1; --ok: #2e7d32; --near: #8a6d00; --off: #c05600; --bad: #c62828; }
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, Helvetica, Arial, sans-serif;
       color: var(--ink); background: #f3f4f6; }
main { max-width: 1400px; margin: 0 auto; padding: 12px; }
h1 { font-size: 1.45rem; margin: .2em 0 .4em; overflow-wrap: anywhere; }
h2 { font-size: 1.15rem; margin: 0 0 .3em; }
h2 small { font-size: .85rem; font-weight: 600; overflow-wrap: anywhere; }
p { margin: .3em 0; }
.muted, .facts, figcaption, .note { color: var(--muted); }
.totals { display: grid; grid-template-columns: repeat(auto-fit, minmax(105px, 1fr)); gap: 8px; margin: 10px 0; }
.total { background: #fff; border: 1px solid var(--line); border-radius: 6px; padding: 8px 10px; }
.total b { display: block; font-size: 1.25rem; }
.scroll { overflow-x: auto; -webkit-overflow-scrolling: touch; }
table { border-collapse: collapse; background: #fff; margin: 6px 0; }
th, td { padding: 3px 8px; border-bottom: 1px solid var(--line); text-align: right; white-space: nowrap; }
th:first-child, td:first-child, th.reason { text-align: left; }
td.reason { text-align: left; white-space: normal; min-width: 12em; }
a { color: #1a55b0; }
.ok { color: var(--ok); } .near { color: var(--near); } .off { color: var(--off); } .bad { color: var(--bad); }
.picture { background: #fff; border: 1px solid var(--line); border-radius: 8px; padding: 10px 12px; margin: 14px 0; }
.screens { display: grid; grid-template-columns: 1fr; gap: 10px; margin: 8px 0; align-items: start; }
@media (min-width: 720px) { .screens { grid-template-columns: repeat(3, 1fr); } }
figure { margin: 0; }
figure img { display: block; width: 100%; height: auto; image-rendering: pixelated; image-rendering: crisp-edges;
             background: #000; }
figcaption { font-size: .85rem; margin-top: 2px; }
.empty { aspect-ratio: 320 / 168; display: flex; align-items: center; justify-content: center; text-align: center;
         padding: 12px; border: 1px dashed #9aa0ab; color: var(--muted); font-size: .9rem; }
details { margin: 6px 0; border-top: 1px solid var(--line); padding-top: 6px; }
summary { cursor: pointer; font-weight: 600; }
.swatch { display: inline-block; width: .9em; height: .9em; vertical-align: -.1em; margin: 0 .3em 0 .6em; border: 1px solid #999; }
@media (max-width: 480px) { body { font-size: 14px; } main { padding: 8px; } .picture { padding: 8px; }
                            th, td { padding: 3px 5px; } }
.swatch.matches { background: #e3e3e3; } .swatch.differs { background: #f00; }
.sheets { display: grid; grid-template-columns: 1fr; gap: 10px; margin: 8px 0; align-items: start; }
@media (min-width: 720px) { .sheets { grid-template-columns: repeat(2, 1fr); } }
.sheets figure img { background: #3c3c46; }
.description { overflow-wrap: anywhere; }
)";

struct totals {
    int pictures = 0, converted = 0, compared = 0;
    long long agi_bytes = 0, sci_bytes = 0, largest_sci = 0;
    picture_match scummvm, original;
    int scummvm_full = 0, original_full = 0;
};

totals count(std::span<const report_picture> pictures, const std::vector<picture_page>& pages) {
    totals t;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        ++t.pictures;
        t.converted += pictures[i].converted;
        t.agi_bytes += static_cast<long long>(pictures[i].agi.size());
        const picture_figures& f = pages[i].figures;
        // The totals are those of the patch files written: an SCI file shown but not written counts in none.
        if (!pictures[i].converted) continue;
        t.sci_bytes += static_cast<long long>(pictures[i].sci.size());
        t.largest_sci = std::max(t.largest_sci, static_cast<long long>(pictures[i].sci.size()));
        if (!f.compared) continue;
        ++t.compared;
        t.scummvm += f.scummvm.match;
        t.original += f.original.match;
        t.scummvm_full += f.scummvm.match.worst() >= 1.0;
        t.original_full += f.original.match.worst() >= 1.0;
    }
    return t;
}

std::string total_box(const std::string& figure, const std::string& label) {
    return "<div class=\"total\"><b>" + figure + "</b>" + label + "</div>\n";
}

std::string page_head(const report_options& options, const totals& t) {
    const std::string game = escaped(options.game);
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>" + game + ": tessik conversion report</title>\n<style>" + style +
                       "</style>\n</head>\n<body>\n<main>\n";
    html += "<h1>" + game + ": AGI pictures as SCI pictures</h1>\n";
    html += std::string("<p class=\"muted\">") + (options.exact ? "Exact conversion" : "Default conversion") +
            ", judged pixel by pixel on every screen under its own mapping of values. Each SCI picture is drawn "
            "by ScummVM's rules and by Sierra's original SCI0 interpreter's (\"Sierra's\").</p>\n";
    html += "<div class=\"totals\">\n" + total_box(std::to_string(t.pictures), "pictures") +
            total_box(std::to_string(t.converted), "converted") +
            total_box(std::to_string(t.pictures - t.converted), "not converted") +
            total_box(with_commas(t.agi_bytes), "AGI bytes") + total_box(with_commas(t.sci_bytes), "SCI bytes") +
            total_box(with_commas(t.largest_sci), "largest SCI file") + "</div>\n";
    html += "<div class=\"scroll\"><table><tr><th>all pictures</th><th>visual</th><th>priority</th>"
            "<th>control</th><th>whole</th></tr>\n";
    for (const auto& [label, match, full] : {std::tuple{"ScummVM", &t.scummvm, t.scummvm_full},
                                             std::tuple{"Sierra's", &t.original, t.original_full}}) {
        html += std::string("<tr><td>") + label + "</td>";
        for (const screen_kind kind : every_screen) html += share_cell(match->of(kind).share());
        html += "<td>" + std::to_string(full) + " of " + std::to_string(t.compared) + "</td></tr>\n";
    }
    html += "</table></div>\n<p class=\"muted\">Matching pixels over every picture compared; whole: pictures that "
            "match on all three screens.</p>\n";
    html += "<p class=\"muted legend\">Difference maps: the SCI screen, each pixel that shows what the AGI pixel "
            "maps to faded<span class=\"swatch matches\"></span>, each one that does not "
            "in red<span class=\"swatch differs\"></span>. AGI pixel x is SCI columns 2x and "
            "2x + 1; SCI rows 168 to 189 are not judged.</p>\n";
    return html;
}

std::string picture_index(std::span<const report_picture> pictures, const std::vector<picture_page>& pages,
                          const std::vector<std::size_t>& order) {
    std::string html = "<h2>Worst first</h2>\n<div class=\"scroll\"><table class=\"index\"><tr><th>picture</th>"
                       "<th>visual</th><th>priority</th><th>control</th><th>worst, Sierra's</th><th>SCI bytes</th>"
                       "<th>AGI bytes</th><th class=\"reason\">status</th></tr>\n";
    for (const std::size_t i : order) {
        const report_picture& p = pictures[i];
        const picture_figures& f = pages[i].figures;
        html += "<tr><td><a href=\"#p" + picture_name(p.number) + "\">" + std::to_string(p.number) + "</a></td>";
        if (f.compared) {
            for (const screen_kind kind : every_screen) html += share_cell(f.scummvm.match.of(kind).share());
            html += share_cell(f.original.match.worst());
        } else {
            html += "<td></td><td></td><td></td><td></td>";
        }
        const auto size_cell = [](const std::vector<std::uint8_t>& bytes, const char* after) {
            return "<td>" + (bytes.empty() ? std::string("-") : with_commas(static_cast<long long>(bytes.size())) + after) +
                   "</td>";
        };
        html += size_cell(p.sci, p.converted ? "" : " (not written)") + size_cell(p.agi, "");
        html += std::string("<td class=\"reason ") + (p.converted ? "ok" : "bad") + "\">" + escaped(p.status) +
                "</td></tr>\n";
    }
    return html + "</table></div>\n";
}

}  // namespace

picture_figures measure_picture(std::span<const std::uint8_t> agi, std::span<const std::uint8_t> sci, bool exact) {
    return draw_picture(agi, sci, exact)->figures;
}

std::optional<std::string> write_report(const std::string& folder, const report_options& options,
                                        std::span<const report_picture> pictures, const file_writer& write,
                                        std::vector<picture_figures>* figures, std::span<const report_view> views) {
    std::error_code error;
    fs::create_directories(fs::path(folder) / images_folder, error);
    if (error) return "cannot create the folder '" + (fs::path(folder) / images_folder).string() + "': " + error.message();
    const std::vector<picture_page> pages = write_sections(folder, options, pictures, write);
    if (figures != nullptr)
        for (const picture_page& page : pages) figures->push_back(page.figures);
    for (const picture_page& page : pages)
        if (!page.error.empty()) return page.error;
    std::vector<picture_page> view_pages(views.size());
    run_parallel(views.size(), static_cast<unsigned>(std::max(0, options.jobs)),
                 [&](std::size_t i) { view_pages[i] = view_section(folder, views[i], write); });
    for (const picture_page& page : view_pages)
        if (!page.error.empty()) return page.error;

    std::vector<std::size_t> order(pictures.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return order_key(pictures[a], pages[a]) < order_key(pictures[b], pages[b]);
    });
    std::string html = page_head(options, count(pictures, pages)) + picture_index(pictures, pages, order);
    for (const std::size_t i : order) html += pages[i].section;
    html += views_part(views, view_pages);
    html += "</main>\n</body>\n</html>\n";
    const std::string page = folder + "/index.html";
    if (const auto error = write(page, {reinterpret_cast<const std::uint8_t*>(html.data()), html.size()}))
        return "cannot write '" + page + "': " + *error;
    return std::nullopt;
}

}  // namespace tessik::preview
