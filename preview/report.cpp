/*
 * Builds an HTML report of converted pictures and views in a new folder, then puts that folder in
 * place of the previous report. Each add or add_view draws one item, writes its PNG images through
 * the caller's writer and keeps its figures and HTML in the builder's state; a mutex guards only
 * that last step, so items can be added from several threads. finish sorts what was gathered,
 * totals it, writes index.html and swaps the folders. start must come first and finish last, after
 * every add has returned. An image error is kept and makes finish stop before the swap.
 */
#include "preview/report.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include "base/parallel.h"
#include "base/quoted.h"
#include "games/convert_game.h"
#include "preview/figures.h"
#include "preview/images.h"
#include "preview/png_image.h"
#include "preview/report_style.h"
#include "preview/view_sheet.h"
#include "streams/codes.h"

namespace tessik::preview {

using namespace draw;
namespace fs = std::filesystem;

namespace {

constexpr const char* images_folder = "images";

// ---- The report's files, through the program's writer. ----

// Writes one image through the report's writer.
std::optional<std::string> write_image(const file_writer& write, const std::string& path, const indexed_image& image) {
    // The PNG is encoded wholly in memory first, so an encoding failure never reaches the writer.
    // The error comes back without the path; the callers add the file's name.
    std::vector<std::uint8_t> bytes;
    if (auto error = png_bytes(image, bytes)) return error;
    return write(path, bytes);
}

std::optional<std::string> write_text(const file_writer& write, const std::string& path, const std::string& text) {
    // Unlike write_image, this names the path in the message itself, because finish returns that
    // text to its caller unchanged.
    if (const auto error = write(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}))
        return "cannot write '" + path + "': " + *error;
    return std::nullopt;
}

// ---- The report's folder: made new beside the old one, and swapped in whole. ----

// The new folders of `folder` are ".NAME.tessik-PID-N" beside it, so that a
// run's folder is its own, and one whose process is gone can be told.
std::string new_folder_prefix(const fs::path& folder) { return "." + folder.filename().string() + ".tessik-"; }

// Removes the new folders that runs which have ended left behind (killed
// before they could swap theirs in, or after the swap, before the old one was removed).
void remove_abandoned_folders(const fs::path& folder) {
    // For a folder named report the prefix is ".report.tessik-", so a name such as
    // ".report.tessik-4321-0" belongs to process 4321. A folder moved aside by swap_in, ending in
    // "-old", has the same prefix and is found too.
    const std::string prefix = new_folder_prefix(folder);
    std::error_code error;
    // Passing `error` keeps a parent that cannot be opened from throwing; the loop then simply has
    // nothing to visit.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone means it
        // is gone; another failure, such as EPERM for a process of another user, leaves the
        // folder. A number of 0 or less names no single process, so it never reaches kill and its
        // folder is removed.
        if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

// Makes this run's new folder beside `folder` (and its images folder); sets `made`.
std::optional<std::string> make_new_folder(const fs::path& folder, fs::path& made) {
    std::error_code error;
    const fs::path parent = folder.parent_path();
    fs::create_directories(parent, error);
    if (error) return "cannot create the folder '" + (folder / images_folder).string() + "': " + error.message();
    remove_abandoned_folders(folder);
    const std::string prefix = new_folder_prefix(folder) + std::to_string(::getpid()) + "-";
    // create_directory returns false without an error when the folder exists, so n goes up until a
    // name is free: a second builder in the same process gets "-1" when "-0" is still there. A
    // real error ends the loop.
    for (int n = 0;; ++n) {
        // Made under the same parent as the report because a rename works only within one file
        // system.
        const fs::path candidate = parent / (prefix + std::to_string(n));
        if (fs::create_directory(candidate, error)) {
            made = candidate;
            break;
        }
        if (error) return "cannot create the folder '" + candidate.string() + "': " + error.message();
    }
    fs::create_directory(made / images_folder, error);
    if (error) return "cannot create the folder '" + (made / images_folder).string() + "': " + error.message();
    return std::nullopt;
}

// Puts the whole new folder in place of `folder` in one step, then removes the
// old one: `folder` always holds one run's whole report. Of two runs at once,
// the later swap stands.
std::optional<std::string> swap_in(const fs::path& made, const fs::path& folder) {
    std::error_code error;
    // symlink_status looks at the entry itself, not at what a link points to. A missing folder, a
    // real folder and a link go on; a plain file with that name stops the swap before anything is
    // touched.
    const fs::file_status old = fs::symlink_status(folder, error);
    if (fs::exists(old) && !fs::is_directory(old) && !fs::is_symlink(old))
        return "'" + folder.string() + "' is not a folder";
    constexpr int attempts = 16;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // RENAME_EXCHANGE trades the two names atomically, so a reader finds either the old report
        // or the new one under `folder`, with no moment between them when it is absent.
        if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) {
            // If `folder` was a link, the link itself now has this name, and remove_all deletes
            // the link, not its target.
            fs::remove_all(made, error);  // the old report, now under the new folder's name
            return std::nullopt;
        }
        if (errno == ENOENT) {  // no report yet
            // RENAME_NOREPLACE fails with EEXIST instead of overwriting a report that another run
            // put there since the exchange was tried. A failure with another errno goes on to the
            // checks below.
            if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) == 0)
                return std::nullopt;
            if (errno == EEXIST) continue;  // another run's came first: exchange with it
        }
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot exchange: the old folder aside, the new one in its place.
            const fs::path aside = made.string() + "-old";
            // ENOENT means that there was no old report to set aside, which is no obstacle to
            // moving the new one in.
            const bool moved = std::rename(folder.c_str(), aside.c_str()) == 0 || errno == ENOENT;
            if (moved && std::rename(made.c_str(), folder.c_str()) == 0) {
                fs::remove_all(aside, error);
                return std::nullopt;
            }
        }
        return "cannot put '" + made.string() + "' in place of '" + folder.string() + "': " + std::strerror(errno);
    }
    return "cannot put '" + made.string() + "' in place of '" + folder.string() + "': other runs keep replacing it";
}

// ---- Text on the page. ----

// HTML-escaped, each control character (a line break or a terminal escape in a
// game's file name) shown as '?', as in tessik-game's table.
std::string escaped(std::string_view text) {
    std::string out;
    // Quotes are escaped as well as angle brackets because the result also goes into attribute
    // values, such as the alt text of an image. printable runs first, so it sees the raw text and
    // not the entities added here.
    for (const char c : printable(std::string(text))) {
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
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three: 12345 has 3 left at i = 2, giving 12,345. The i > 0 test keeps 123 from becoming
        // ,123.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

// A picture as its patch file is named, "pic.007".
std::string picture_name(int number) { return games::patch_name(number); }

// The class that colours a share: all matching, nearly, or far off.
const char* share_class(double share) { return share >= 1.0 ? "ok" : share >= 0.99 ? "near" : share >= 0.9 ? "off" : "bad"; }

// The class comes from the share itself, not from the rounded text: 0.995 gets near, 0.95 off and
// 0.5 bad. Class ok needs a full 1.0, so a single differing pixel already loses it.
std::string share_cell(double share) {
    return std::string("<td class=\"") + share_class(share) + "\">" + percentage(share) + "</td>";
}

std::string plural(long long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What the figures say of a picture.
enum class verdict { exact, differs, not_converted, unread };

// ---- What the page keeps of a picture: its figures, and the HTML of its images, written. ----

struct picture_entry {
    int number = 0;
    std::string status;
    bool converted = false;
    std::size_t agi_bytes = 0, sci_bytes = 0;
    picture_figures figures;
    verdict judged = verdict::unread;
    worst_figure worst;
    // Indexed by screen_kind, so its order of visual, priority, control must stay that of the
    // enumeration.
    std::array<std::string, 3> screens;  // each screen's images, drawn by ScummVM's rules
    // Empty when both interpreters draw the same, which the page takes as the sign to leave that
    // block out.
    std::string sierra_screens;           // Sierra's interpreter's, where it draws otherwise
};

// The order of the tests matters. A picture with no AGI bytes is unread whatever its other fields
// say, and one not converted stays so even when SCI bytes exist and can be drawn. A converted
// picture that could not be compared counts as differing: worst_of alone would give 1.0 there,
// hence the test of `compared`.
verdict judge(const report_picture& picture, const picture_figures& figures) {
    if (picture.agi.empty()) return verdict::unread;
    if (!picture.converted) return verdict::not_converted;
    return figures.compared && worst_of(figures).share >= 1.0 ? verdict::exact : verdict::differs;
}

// Draws one picture, writes its images, and keeps the page's text of them.
class image_writer {
public:
    // Keeps references to the folder, the writer and the error text, so all three must outlive the
    // object; report_builder::add uses it as a temporary within one statement.
    image_writer(const fs::path& folder, bool exact, const file_writer& write, std::string& error)
        : folder_(folder), exact_(exact), write_(write), error_(error) {}

    picture_entry write(const report_picture& picture) {
        picture_entry entry;
        entry.number = picture.number;
        entry.status = picture.status;
        entry.converted = picture.converted;
        entry.agi_bytes = picture.agi.size();
        entry.sci_bytes = picture.sci.size();
        const auto drawn = draw_picture(picture.agi, picture.sci, exact_);
        entry.figures = drawn->figures;
        entry.judged = judge(picture, entry.figures);
        entry.worst = worst_of(entry.figures);
        // An unread picture has no AGI screens to show, so it leaves with its number, status and
        // figures and writes no images.
        if (entry.judged == verdict::unread) return entry;
        name_ = picture_name(picture.number);
        for (const screen_kind kind : every_screen)
            entry.screens[static_cast<int>(kind)] = screens_block(*drawn, kind, drawn->scummvm, "", false);
        // Sierra's block is built only when its drawing differs somewhere. same_screens looks at
        // whole screens, so a difference in the SCI rows below the AGI picture, which are not
        // judged, brings this block even at a share of 1.0.
        if (entry.figures.compared && !same_screens(drawn->scummvm, drawn->original))
            for (const screen_kind kind : every_screen)
                entry.sierra_screens += screens_block(*drawn, kind, drawn->original, "-original", true);
        return entry;
    }

private:
    // Writes one image and returns its <figure>.
    std::string figure(const std::string& file, const indexed_image& image, const std::string& caption) {
        // Only the first failure is kept in error_, and the HTML is returned even so. The page
        // text stays complete, and finish reports the failure in place of publishing the page.
        if (const auto error = write_image(write_, (folder_ / images_folder / file).string(), image))
            if (error_.empty()) error_ = "cannot write image '" + file + "': " + *error;
        return "<figure><img src=\"" + std::string(images_folder) + "/" + file + "\" width=\"" +
               std::to_string(image.width) + "\" height=\"" + std::to_string(image.height) + "\" alt=\"" +
               escaped(caption) + "\"><figcaption>" + escaped(caption) + "</figcaption></figure>\n";
    }

    // One screen: the AGI picture's, the SCI picture's as `rules` draw it, the difference map.
    std::string screens_block(const drawn_picture& drawn, screen_kind kind, const sci_screens& sci,
                              const std::string& suffix, bool sierra) {
        // The ScummVM pass writes the AGI image or, for the control screen, the placeholder; the
        // Sierra pass leaves both out because the AGI side would be the same. Its suffix keeps the
        // files apart: the visual screen gives "-sci-visual.png" in one pass and
        // "-sci-visual-original.png" in the other.
        const std::string screen = screen_name(kind);
        const std::string by = sierra ? ", Sierra's interpreter" : ", ScummVM";
        std::string html = "<div class=\"screens\">\n";
        if (!sierra) {
            if (kind == screen_kind::control)
                html += "<figure><div class=\"empty\">AGI has no control screen: its control lines are priorities 0 "
                        "to 3 of the priority screen</div><figcaption>AGI control</figcaption></figure>\n";
            else
                html += figure(name_ + "-agi-" + screen + ".png",
                               agi_screen_image(kind == screen_kind::visual ? drawn.agi.visual : drawn.agi.priority),
                               "AGI " + screen + " (widened)");
        }
        if (drawn.figures.compared) {
            html += figure(name_ + "-sci-" + screen + suffix + ".png", sci_screen_image(sci_screen(sci, kind)),
                           "SCI " + screen + by);
            html += figure(name_ + "-difference-" + screen + suffix + ".png",
                           difference_map(kind, drawn.agi, sci, exact_ ? value_mapping::exact : value_mapping::conversion),
                           "difference, " + screen + by);
        }
        return html + "</div>\n";
    }

    const fs::path& folder_;
    bool exact_;
    const file_writer& write_;
    std::string& error_;
    std::string name_;
};

// Zero bytes show as a dash without `after`, so a picture with no SCI file does not read as "not
// written".
std::string size_cell(std::size_t bytes, const char* after) {
    return "<td>" + (bytes == 0 ? std::string("-") : with_commas(static_cast<long long>(bytes)) + after) + "</td>";
}

// ---- What the page keeps of a view: its section, its images written. ----

struct view_entry {
    int number = 0;
    bool converted = false;
    bool described = false;  // it has a description, for descriptions.txt
    std::size_t agi_bytes = 0, sci_bytes = 0;
    std::string status;
    view_figures figures;
    std::string section;
};

// A view's share of matching pixels, and its place in the views' table, lowest
// first: views that did not convert, then by that share, then those not compared.
double view_share(const view_figures& f) {
    // No judged pixels count as a full match, which avoids dividing by zero; view_order tests
    // `compared` first, so this value does not rank a view that was not drawn.
    return f.judged == 0 ? 1.0 : static_cast<double>(f.matching) / static_cast<double>(f.judged);
}
double view_order(const view_entry& view) {
    // -1 and 2 fall outside the 0 to 1 of a share, so the three groups cannot mix.
    if (!view.converted) return -1;
    return view.figures.compared ? view_share(view.figures) : 2;
}

// One view's section: both sheets (the SCI view as Sierra's interpreter reads
// it) and the figures of every cel. The first image that cannot be written goes to `error`.
view_entry view_section(const fs::path& folder, const report_view& view, bool early, const file_writer& write,
                        std::string& error) {
    view_entry entry;
    entry.number = view.number;
    entry.converted = view.converted;
    entry.agi_bytes = view.agi.size();
    // Stays 0 for a view that did not convert, so the totals and the table count converted views'
    // files only.
    entry.sci_bytes = view.converted ? view.sci.size() : 0;
    entry.status = view.status;
    entry.described = view.converted && !view.description.empty();
    const std::string name = games::view_patch_name(view.number);
    std::string html = "<section class=\"picture view\" id=\"" + name + "\">\n<h2>" + name +
                       " <small class=\"" + (view.converted ? "ok" : "bad") + "\">" + escaped(view.status) +
                       "</small></h2>\n";
    const auto size_text = [](const std::vector<std::uint8_t>& bytes) {
        return bytes.empty() ? std::string("none") : with_commas(static_cast<long long>(bytes.size())) + " bytes";
    };
    html += "<p class=\"facts\">AGI " + size_text(view.agi) + " &middot; SCI " + size_text(view.sci) + "</p>\n";
    if (!view.description.empty())
        html += "<p class=\"description\">Description (inventory text): &ldquo;" + escaped(view.description) +
                "&rdquo;</p>\n";
    // Called whatever the outcome of the conversion: draw_views leaves out what is empty or cannot
    // be drawn, and each sheet below depends on its own half being present.
    const drawn_views drawn = draw_views(view.agi, view.sci, early);
    const view_figures& figures = drawn.figures;
    if (!figures.problem.empty()) html += "<p class=\"note\">It cannot be drawn: " + escaped(figures.problem) + ".</p>\n";
    if (figures.compared) {
        html += "<div class=\"scroll\"><table class=\"figures\"><tr><th>cels</th><th>pixels</th><th>match</th>"
                "<th>cels differing</th><th>in larger rectangles</th></tr>\n<tr><td>" +
                std::to_string(figures.cels) + "</td><td>" + with_commas(static_cast<long long>(figures.judged)) +
                "</td>" +
                share_cell(view_share(figures)) + "<td>" + std::to_string(figures.differing) + "</td><td>" +
                std::to_string(figures.grown) + "</td></tr>\n</table></div>\n";
    }
    entry.figures = figures;
    html += "<div class=\"sheets\">\n";
    // `caption` goes into the HTML unescaped, so pass fixed text only, as both calls below do. As
    // with pictures, the first write error is kept and the figure is added even so.
    const auto sheet = [&](const std::string& file, const indexed_image& image, const std::string& caption) {
        if (const auto problem = write_image(write, (folder / images_folder / file).string(), image))
            if (error.empty()) error = "cannot write image '" + file + "': " + *problem;
        html += "<figure><img src=\"" + std::string(images_folder) + "/" + file + "\" width=\"" +
                std::to_string(image.width) + "\" height=\"" + std::to_string(image.height) + "\" alt=\"" + caption +
                "\"><figcaption>" + caption + "</figcaption></figure>\n";
    };
    // The 2 given to view_sheet widens the AGI cels, whose pixels stand for two SCI columns each;
    // scaled then doubles both sheets, so the two formats appear at the same proportions.
    if (drawn.agi) sheet(name + "-agi.png", scaled(view_sheet(*drawn.agi, 2), 2), "AGI cels (widened)");
    if (drawn.sci) sheet(name + "-sci.png", scaled(view_sheet(*drawn.sci, 1), 2), "SCI cels, Sierra's interpreter");
    html += "</div>\n</section>\n";
    entry.section = std::move(html);
    return entry;
}

// Every view in a table, worst first, to be seen on a phone without scrolling
// sideways: its number, match, SCI size and status (the others of class "wide").
std::string view_index(std::vector<const view_entry*> views) {
    // Works on its own copy of the pointers and sorts it stably: views with equal keys keep the
    // caller's order, which views_part has made number order.
    std::stable_sort(views.begin(), views.end(),
                     [](const view_entry* a, const view_entry* b) { return view_order(*a) < view_order(*b); });
    std::string html = "<div class=\"scroll\"><table class=\"index\" id=\"view-rows\"><tr><th>view</th>"
                       "<th class=\"wide\">cels</th><th>match</th><th class=\"wide\">cels differing</th>"
                       "<th>SCI bytes</th><th class=\"wide\">AGI bytes</th><th class=\"reason\">status</th></tr>\n";
    for (const view_entry* view : views) {
        const std::string name = games::view_patch_name(view->number);
        const view_figures& f = view->figures;
        html += "<tr><td><a href=\"#" + name + "\">" + std::to_string(view->number) + "</a></td>";
        html += f.compared ? "<td class=\"wide\">" + std::to_string(f.cels) + "</td>" + share_cell(view_share(f)) +
                                 "<td class=\"wide\">" + std::to_string(f.differing) + "</td>"
                           : std::string("<td class=\"wide\"></td><td></td><td class=\"wide\"></td>");
        html += size_cell(view->sci_bytes, "") + size_cell(view->agi_bytes, "");
        html += std::string("<td class=\"reason ") + (view->converted ? "ok" : "bad") + "\">" + escaped(view->status) +
                "</td></tr>\n";
    }
    return html + "</table></div>\n";
}

// The views' part of the page: a line of totals and their table, then each view in number order.
std::string views_part(std::vector<const view_entry*> views, bool early) {
    if (views.empty()) return {};
    // By number for the sections below and, through the stable sort in view_index, for ties in the
    // table. The builder holds views in the order in which they were finished.
    std::sort(views.begin(), views.end(), [](const view_entry* a, const view_entry* b) { return a->number < b->number; });
    int converted = 0;
    long long agi = 0, sci = 0;
    for (const view_entry* view : views) {
        converted += view->converted;
        agi += static_cast<long long>(view->agi_bytes);
        sci += static_cast<long long>(view->sci_bytes);
    }
    std::string html = "<h2 id=\"views\">Views</h2>\n<p class=\"muted\">" + std::to_string(views.size()) + " views, " +
                       std::to_string(converted) + " converted; AGI " + with_commas(agi) + " bytes, SCI " +
                       with_commas(sci) + " bytes. Each loop is a row of its cels; a checkerboard where a cel draws "
                       "nothing. Every pixel of every cel is judged, transparent ones too, with each SCI cel placed as "
                       "Sierra's interpreter places it" +
                       (early ? std::string(", a row higher for an early SCI0 interpreter") : std::string()) + ".</p>\n";
    html += view_index(views);
    for (const view_entry* view : views) html += view->section;
    return html;
}

// ---- The page. ----


struct totals {
    // exact, differs, not_converted and unread split the pictures by verdict and add up to
    // `pictures`; converted, compared and too_large are counted from other fields and overlap
    // them.
    int pictures = 0, converted = 0, compared = 0, exact = 0, differs = 0, not_converted = 0, unread = 0, too_large = 0;
    long long agi_bytes = 0, sci_bytes = 0, largest_sci = 0;
    picture_match scummvm, original;
    int scummvm_full = 0, original_full = 0;
};

struct view_totals {
    int views = 0, converted = 0, differs = 0, not_judged = 0, not_converted = 0, described = 0;
};

// A converted view lands in at most one of not_judged and differs; one in neither was compared and
// has no differing cel. Views that did not convert are left out of both and of `described`.
view_totals count(const std::vector<view_entry>& views) {
    view_totals v;
    for (const view_entry& view : views) {
        ++v.views;
        if (!view.converted) {
            ++v.not_converted;
            continue;
        }
        ++v.converted;
        v.described += view.described;
        if (!view.figures.compared)
            ++v.not_judged;
        else if (view.figures.differing > 0)
            ++v.differs;
    }
    return v;
}

totals count(const std::vector<picture_entry>& entries) {
    totals t;
    for (const picture_entry& e : entries) {
        ++t.pictures;
        t.converted += e.converted;
        t.exact += e.judged == verdict::exact;
        t.differs += e.judged == verdict::differs;
        t.not_converted += e.judged == verdict::not_converted;
        t.unread += e.judged == verdict::unread;
        // Has to come before the `continue`: it looks at unconverted pictures, those whose SCI
        // bytes exceed what can be loaded.
        t.too_large += !e.converted && e.sci_bytes > sci::largest_loadable_file;
        t.agi_bytes += static_cast<long long>(e.agi_bytes);
        // The totals are those of the patch files written: an SCI file shown but not written counts in none.
        if (!e.converted) continue;
        t.sci_bytes += static_cast<long long>(e.sci_bytes);
        t.largest_sci = std::max(t.largest_sci, static_cast<long long>(e.sci_bytes));
        if (!e.figures.compared) continue;
        ++t.compared;
        // Adds pixel counts, not shares, so the total is one share over all pixels. Two pictures
        // of 26880 pixels with 26880 and 13440 matching give 40320 of 53760, or 0.75.
        t.scummvm += e.figures.scummvm.match;
        t.original += e.figures.original.match;
        // Adds 1 only when the lowest of the three screens is 1.0, so one differing pixel on one
        // screen keeps the picture out.
        t.scummvm_full += e.figures.scummvm.match.worst() >= 1.0;
        t.original_full += e.figures.original.match.worst() >= 1.0;
    }
    return t;
}

// "exact", "differs: control" (the worst screen; its figure stands beside it), "not converted".
std::string verdict_text(const picture_entry& e) {
    switch (e.judged) {
    case verdict::exact: return "exact";
    case verdict::differs:
        // The screen named is the single worst one under either set of rules; others may differ
        // too. The suffix appears when Sierra's share is strictly the lowest, as worst_of prefers
        // ScummVM's on a tie.
        return std::string("differs: ") + screen_name(e.worst.screen) + (e.worst.sierra ? " (Sierra's)" : "");
    case verdict::not_converted: return "not converted";
    case verdict::unread: break;
    }
    return "not read";
}

const char* verdict_class(const picture_entry& e) {
    return e.judged == verdict::exact ? "ok" : e.judged == verdict::differs ? share_class(e.worst.share) : "bad";
}

// The order of the page: pictures that did not convert, then the lowest worst share first.
double order_key(const picture_entry& e) { return report_order(e.converted, e.figures); }

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

std::string total_box(const std::string& figure, const std::string& label) {
    return "<div class=\"total\"><b>" + figure + "</b>" + label + "</div>\n";
}

std::string mode_text(bool exact) {
    return exact ? "exact conversion: each picture drawn pixel for pixel, what <code>tessik --exact</code> writes"
                 : "literal translation: command by command, approximate, what <code>tessik</code> writes by default";
}

std::string page_top(const report_options& options, const fs::path& folder, bool views) {
    const std::string game = escaped(options.game);
    // With no patch folder given, the one that holds the report folder is named: out/report gives
    // out. next_step applies the same rule, and the two must agree.
    const std::string patches = options.patch_folder.empty() ? folder.parent_path().string() : options.patch_folder;
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>" + game + ": tessik conversion report</title>\n<style>" + std::string(report_style) +
                       "</style>\n</head>\n<body>\n<main>\n";
    html += "<h1>" + game + (views ? ": AGI pictures and views as SCI pictures and views" : ": AGI pictures as SCI pictures") +
            "</h1>\n<dl class=\"run\">\n";
    // Skips a fact whose value is empty, and takes the value as finished HTML; text from the
    // options is escaped before it comes here.
    const auto fact = [&](const char* label, const std::string& value) {
        if (!value.empty()) html += std::string("<dt>") + label + "</dt><dd>" + value + "</dd>\n";
    };
    fact("game", game);
    fact("mode", mode_text(options.exact));
    fact("tessik", escaped(options.version.empty() ? "" : "version " + options.version));
    fact("command", options.command_line.empty() ? "" : "<code>" + escaped(options.command_line) + "</code>");
    fact("date", escaped(options.date.empty() ? utc_now() : options.date));
    fact("patch files", "<code>" + escaped(patches) + "</code>");
    return html + "</dl>\n";
}

// What the views' figures say, for the next step.
std::string view_steps(const report_options& options, const view_totals& v) {
    std::string html;
    // The claim that every view is exact needs at least one converted view and none left unjudged.
    // With no differing views but some that could not be drawn, neither of these two paragraphs is
    // printed.
    if (v.differs > 0) {
        html += "<p><b>" + plural(v.differs, "view", "views") + " of " + std::to_string(v.converted) + " converted " +
                (v.differs == 1 ? "differs" : "differ") + " from the AGI game's</b> (see " +
                (v.differs == 1 ? "it" : "each") + " below).</p>\n";
    } else if (v.converted > 0 && v.not_judged == 0) {
        html += std::string("<p class=\"ok\"><b>Every view converted is exact</b>: each cel draws the AGI cel's pixels "
                            "in its place, as Sierra's interpreter places it") +
                (options.early_views ? ", a row higher for an early SCI0 interpreter" : "") + ".</p>\n";
    }
    if (v.not_judged > 0)
        html += "<p>" + plural(v.not_judged, "view", "views") + " converted could not be drawn to be judged (see " +
                (v.not_judged == 1 ? "it" : "each") + " below).</p>\n";
    if (v.not_converted > 0)
        html += "<p class=\"bad\">" + plural(v.not_converted, "view", "views") +
                " did not convert, and no patch file was written for " + (v.not_converted == 1 ? "it" : "them") +
                ": the <a href=\"#views\">views' table</a> gives each reason.</p>\n";
    return html;
}

// What to do next, from what the figures say.
std::string next_step(const report_options& options, const fs::path& folder, const totals& t, const view_totals& v) {
    const std::string patches = options.patch_folder.empty() ? folder.parent_path().string() : options.patch_folder;
    std::string html = "<div class=\"next\">\n<h2>Next step</h2>\n";
    // The first two cases differ in the mode: after the default conversion the text offers the
    // exact one, which makes no sense in exact mode. judge counts a converted picture that was
    // read but not compared as differing, so such a picture keeps the third case, that every
    // picture is exact, from being reached.
    if (t.differs > 0 && !options.exact) {
        html += "<p><b>" + plural(t.differs, "picture", "pictures") + " of " + std::to_string(t.converted) +
                " converted " + (t.differs == 1 ? "differs" : "differ") +
                " from the AGI game's</b>: the literal translation approximates. The exact "
                "conversion draws every picture pixel for pixel";
        html += options.exact_command.empty() ? std::string(".")
                                              : ": <code>" + escaped(options.exact_command) + "</code>";
        html += "</p>\n";
    } else if (t.differs > 0) {
        html += "<p><b>" + plural(t.differs, "picture", "pictures") + " of " + std::to_string(t.converted) +
                " converted " + (t.differs == 1 ? "differs" : "differ") + " from the AGI game's</b> (see each below).</p>\n";
    } else if (t.converted > 0) {
        html += "<p class=\"ok\"><b>Every picture converted is exact</b>: all three screens match the AGI picture "
                "pixel for pixel, by ScummVM's rules and by Sierra's interpreter's.</p>\n";
    }
    if (t.not_converted > 0) {
        html += "<p class=\"bad\">" + plural(t.not_converted, "picture", "pictures") +
                " did not convert, and no patch file was written for " + (t.not_converted == 1 ? "it" : "them") +
                ": the table gives each reason.";
        if (t.too_large > 0 && !options.exact)
            html += " " + plural(t.too_large, "is", "are") + " too large for Sierra's interpreter to load, which the "
                    "exact conversion makes smaller" +
                    (options.exact_command.empty() ? std::string(".")
                                                   : ": <code>" + escaped(options.exact_command) + "</code>.");
        html += "</p>\n";
    }
    if (t.unread > 0)
        html += "<p class=\"bad\">" + plural(t.unread, "picture", "pictures") +
                " could not be read from the game (listed below).</p>\n";
    html += view_steps(options, v);
    // Names only pic.NNN when no view converted; the other branch also runs with views alone. With
    // nothing converted, no copying advice is given.
    if (t.converted > 0 && v.converted == 0)
        html += "<p>The patch files (<code>pic.NNN</code>) are in <code>" + escaped(patches) +
                "</code>. Copy them into the SCI game's folder: an SCI interpreter loads <code>pic.NNN</code> from "
                "there in place of picture NNN of its resource files.</p>\n";
    else if (t.converted + v.converted > 0)
        html += "<p>The patch files (<code>pic.NNN</code>, <code>view.NNN</code>) are in <code>" + escaped(patches) +
                "</code>. Copy them into the SCI game's folder: an SCI interpreter loads <code>pic.NNN</code> and "
                "<code>view.NNN</code> from there in place of picture and view NNN of its resource files.</p>\n";
    if (v.described > 0)
        html += "<p>The views' descriptions (their inventory texts, which an SCI0 view has no place for) are in <code>" +
                escaped((fs::path(patches) / games::descriptions_name).string()) + "</code>, for the port's inventory.</p>\n";
    return html + "</div>\n";
}

std::string figures_and_legend(const totals& t) {
    // The "not converted" box is `pictures` less `converted`, so it also takes in unread pictures
    // that carry no converted flag; t.not_converted, which next_step uses, leaves unread ones out.
    std::string html = "<div class=\"totals\">\n" + total_box(std::to_string(t.pictures), "pictures") +
                       total_box(std::to_string(t.exact), "exact") + total_box(std::to_string(t.differs), "differ") +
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
    html += "</table></div>\n<p class=\"muted\">Matching pixels over every picture compared, each SCI picture drawn "
            "by ScummVM's rules and by Sierra's original SCI0 interpreter's (\"Sierra's\"), judged on every screen "
            "under the conversion's own mapping of values; whole: pictures that match on all three screens.</p>\n";
    // These limits repeat the ones in share_class and have to change with them.
    html += "<p class=\"muted legend\">Colours of the figures: <span class=\"ok\">100%</span><span class=\"near\">99% "
            "or more</span><span class=\"off\">90% or more</span><span class=\"bad\">under 90%</span>(and red: not "
            "converted).</p>\n";
    html += "<p class=\"muted legend\">Difference maps: the SCI screen, each pixel that shows what the AGI pixel "
            "maps to faded<span class=\"swatch matches\"></span>, each one that does not "
            "in red<span class=\"swatch differs\"></span>. AGI pixel x is SCI columns 2x and "
            "2x + 1; SCI rows 168 to 189 are not judged.</p>\n";
    return html;
}

// Every picture read, in the page's order: its number, status and worst figure first, to be
// seen on a phone without scrolling sideways; then the screens', the sizes and the reason.
std::string picture_index(const std::vector<const picture_entry*>& order) {
    std::string html = "<h2>Pictures, worst first</h2>\n<div class=\"scroll\"><table class=\"index\"><tr>"
                       "<th>picture</th><th class=\"status\">status</th><th>worst</th><th>visual</th><th>priority</th>"
                       "<th>control</th><th>Sierra's, worst</th><th>SCI bytes</th><th>AGI bytes</th>"
                       "<th class=\"reason\">reason, notes</th></tr>\n";
    for (const picture_entry* e : order) {
        const std::string name = picture_name(e->number);
        html += "<tr><td><a href=\"#" + name + "\">" + name + "</a></td><td class=\"status " + verdict_class(*e) +
                "\">" + verdict_text(*e) + "</td>";
        // Five cells in either case: the worst share, three screens by ScummVM's rules, and
        // Sierra's worst.
        if (e->figures.compared) {
            html += share_cell(e->worst.share);
            for (const screen_kind kind : every_screen) html += share_cell(e->figures.scummvm.match.of(kind).share());
            html += share_cell(e->figures.original.match.worst());
        } else {
            html += "<td>-</td><td></td><td></td><td></td><td></td>";
        }
        // An SCI file of a failed conversion still shows its size, marked as not written; a size
        // of 0 shows as a dash without the mark.
        html += size_cell(e->sci_bytes, e->converted ? "" : " (not written)") + size_cell(e->agi_bytes, "");
        const bool plain = e->status == "converted";
        html += std::string("<td class=\"reason") + (e->converted ? "" : " bad") + "\">" +
                (plain ? "" : escaped(e->status)) + "</td></tr>\n";
    }
    return html + "</table></div>\n";
}

std::string unread_table(const std::vector<const picture_entry*>& unread) {
    if (unread.empty()) return "";
    std::string html = "<h2>Pictures that could not be read</h2>\n<div class=\"scroll\"><table class=\"unread\"><tr>"
                       "<th>picture</th><th class=\"reason\">reason</th></tr>\n";
    for (const picture_entry* e : unread) {
        const std::string name = picture_name(e->number);
        html += "<tr id=\"" + name + "\"><td>" + name + "</td><td class=\"reason bad\">" + escaped(e->status) +
                "</td></tr>\n";
    }
    return html + "</table></div>\n";
}

std::string facts_line(const picture_entry& e) {
    const auto size_text = [](std::size_t bytes) {
        return bytes == 0 ? std::string("none") : with_commas(static_cast<long long>(bytes)) + " bytes";
    };
    std::string html = "<p class=\"facts\">AGI " + size_text(e.agi_bytes) + " &middot; SCI " + size_text(e.sci_bytes);
    if (!e.converted && e.sci_bytes > 0) html += ", <span class=\"bad\">not written</span>";
    if (e.sci_bytes > sci::largest_loadable_file)
        html += " <span class=\"bad\">(over the " + with_commas(sci::largest_loadable_file) +
                " bytes Sierra's interpreter loads)</span>";
    return html + "</p>\n";
}

// Escapes its text, so callers pass it plain; escaping it beforehand would show entities on the
// page.
std::string note(const std::string& text) { return "<p class=\"note\">" + escaped(text) + "</p>\n"; }

std::string figures_table(const picture_figures& f) {
    std::string html = "<div class=\"scroll\"><table class=\"figures\"><tr><th>SCI drawn by</th><th>visual</th>"
                       "<th>priority</th><th>control</th></tr>\n";
    for (const auto& [label, figures] : {std::pair{"ScummVM", &f.scummvm}, std::pair{"Sierra's", &f.original}}) {
        html += std::string("<tr><td>") + label + "</td>";
        for (const screen_kind kind : every_screen) html += share_cell(figures->match.of(kind).share());
        html += "</tr>\n";
    }
    html += "</table></div>\n";
    for (const auto& [label, figures] : {std::pair{"ScummVM", &f.scummvm}, std::pair{"Sierra's interpreter", &f.original}})
        if (!figures->drawn) html += note(std::string(label) + " does not draw the SCI picture to its end: " + figures->problem + ".");
    return html;
}

// A picture that differs or did not convert: its figures and the visual screens in view,
// another screen open where it differs, the rest a click away.
std::string picture_section(const picture_entry& e) {
    const std::string name = picture_name(e.number);
    std::string html = "<section class=\"picture\" id=\"" + name + "\">\n<h2>" + name + " <small class=\"" +
                       verdict_class(e) + "\">" + verdict_text(e) +
                       (e.judged == verdict::not_converted ? ": " + escaped(e.status) : std::string()) +
                       "</small></h2>\n" + facts_line(e);
    // The heading already gives the status of a picture that did not convert, so a note is needed
    // just for a converted one with something to add.
    if (e.converted && e.status != "converted") html += note(e.status);
    if (!e.figures.agi_problem.empty()) html += note("The AGI picture does not draw to its end: " + e.figures.agi_problem + ".");
    if (e.figures.compared) html += figures_table(e.figures);
    // The visual screen, index 0, stands in the open; the two others follow in blocks that can be
    // folded.
    html += e.screens[0];
    for (const screen_kind kind : {screen_kind::priority, screen_kind::control}) {
        // Either interpreter's difference opens the block, though its title gives ScummVM's share:
        // it can stand open at 100.00% when only Sierra's rules differ.
        const bool differs = e.figures.compared && (e.figures.scummvm.match.of(kind).share() < 1.0 ||
                                                    e.figures.original.match.of(kind).share() < 1.0);
        html += std::string("<details") + (differs ? " open" : "") + "><summary>" +
                (kind == screen_kind::priority ? "Priority" : "Control") + " screens" +
                (e.figures.compared ? " (" + percentage(e.figures.scummvm.match.of(kind).share()) + ")" : "") +
                "</summary>\n" + e.screens[static_cast<int>(kind)] + "</details>\n";
    }
    // Opens when Sierra's share is strictly the worst, and stays folded when ScummVM's is as low,
    // since that drawing is already shown above.
    if (!e.sierra_screens.empty())
        html += std::string("<details") + (e.worst.sierra ? " open" : "") +
                "><summary>Sierra's interpreter draws it differently</summary>\n" + e.sierra_screens + "</details>\n";
    return html + "</section>\n";
}

// The exact pictures: one line each, their images a click away.
std::string exact_list(const std::vector<const picture_entry*>& exact) {
    if (exact.empty()) return "";
    std::string html = "<h2>Exact pictures</h2>\n<p class=\"muted\">Each matches its AGI picture on every screen; "
                       "open one to see its images.</p>\n<div class=\"compact\">\n";
    for (const picture_entry* e : exact) {
        const std::string name = picture_name(e->number);
        // No figures table here: an exact picture has a share of 1.0 on every screen under both
        // sets of rules.
        html += "<details id=\"" + name + "\"><summary>" + name + "</summary>\n" + facts_line(*e);
        if (e->status != "converted") html += note(e->status);
        for (const std::string& screens : e->screens) html += screens;
        html += e->sierra_screens + "</details>\n";
    }
    return html + "</div>\n";
}

std::string whole_page(const report_options& options, const fs::path& folder, const std::vector<picture_entry>& entries,
                       const std::vector<view_entry>& views) {
    std::vector<const picture_entry*> order, unread, exact;
    // These are pointers into `entries`, which must not change while the page is built. An unread
    // picture goes to its own table and is left out of the index and the sections.
    for (const picture_entry& e : entries) (e.judged == verdict::unread ? unread : order).push_back(&e);
    const auto by_number = [](const picture_entry* a, const picture_entry* b) { return a->number < b->number; };
    std::sort(unread.begin(), unread.end(), by_number);
    // Entries arrive in whatever order the adds finished, so number order is set first; the stable
    // sort then keeps it among equal keys. Keys of -1, 0.95 and 1.0 put an unconverted picture
    // first, then a differing one, then an exact one.
    std::sort(order.begin(), order.end(), by_number);
    std::stable_sort(order.begin(), order.end(),
                     [](const picture_entry* a, const picture_entry* b) { return order_key(*a) < order_key(*b); });
    const totals t = count(entries);
    std::string html = page_top(options, folder, !views.empty()) + next_step(options, folder, t, count(views)) +
                       figures_and_legend(t);
    // When every picture read is exact, the compact list below is the index.
    if (t.exact < static_cast<int>(order.size())) html += picture_index(order);
    html += unread_table(unread);
    // Pictures that are not exact are written out worst first; the exact ones are gathered for the
    // compact list after them.
    for (const picture_entry* e : order) {
        if (e->judged == verdict::exact)
            exact.push_back(e);
        else
            html += picture_section(*e);
    }
    std::sort(exact.begin(), exact.end(), by_number);
    std::vector<const view_entry*> view_order;
    for (const view_entry& view : views) view_order.push_back(&view);
    return html + exact_list(exact) + views_part(std::move(view_order), options.early_views) + "</main>\n</body>\n</html>\n";
}

}  // namespace

struct report_builder::state {
    // `folder` is where the report finally stands, `made` the new folder beside it. `made` stays
    // empty until start creates it, and add and add_view use that as the test for a started
    // builder.
    fs::path folder, made;
    report_options options;
    file_writer write;
    // Guards entries, views and error while items are added; finish reads them without it.
    std::mutex lock;
    std::vector<picture_entry> entries;
    std::vector<view_entry> views;
    std::string error;  // the first image that could not be written
    bool swapped = false;
};

report_builder::report_builder(std::string folder, report_options options, file_writer write)
    : state_(std::make_unique<state>()) {
    state_->write = std::move(write);
    state_->folder = fs::path(std::move(folder)).lexically_normal();
    // A trailing slash leaves the normalised path without a file name, as in out/report/; taking
    // the parent gives out/report, whose name and parent make_new_folder needs.
    if (!state_->folder.has_filename()) state_->folder = state_->folder.parent_path();
    state_->options = std::move(options);
}

report_builder::~report_builder() {
    // An unfinished or failed run removes its new folder here. The error_code form keeps a file
    // system error from being thrown out of the destructor.
    if (!state_->made.empty() && !state_->swapped) {
        std::error_code ignored;
        fs::remove_all(state_->made, ignored);
    }
}

// If the images folder cannot be made, `made` is already set, so the destructor still clears it.
std::optional<std::string> report_builder::start() { return make_new_folder(state_->folder, state_->made); }

picture_figures report_builder::add(const report_picture& picture) {
    // Without start the picture is still measured, but no image is written and nothing is kept for
    // the page.
    if (state_->made.empty()) return measure_picture(picture.agi, picture.sci, state_->options.exact);  // not started
    std::string error;
    // Drawing and writing run outside the lock, so the writer may be called from several threads
    // at once. The local error text keeps the threads apart until it is merged below.
    picture_entry entry = image_writer(state_->made, state_->options.exact, state_->write, error).write(picture);
    picture_figures figures = entry.figures;
    const std::lock_guard<std::mutex> hold(state_->lock);
    // The first stored error stays and later ones are dropped. With no error this moves in an
    // empty string.
    if (state_->error.empty()) state_->error = std::move(error);
    state_->entries.push_back(std::move(entry));
    return figures;
}

void report_builder::add_view(const report_view& view) {
    if (state_->made.empty()) return;  // not started
    std::string error;
    view_entry entry = view_section(state_->made, view, state_->options.early_views, state_->write, error);
    const std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->error.empty()) state_->error = std::move(error);
    state_->views.push_back(std::move(entry));
}

std::optional<std::string> report_builder::finish() {
    // A missing image stops the report here, before the swap, so the earlier report stays in place
    // and the destructor clears the new folder.
    if (!state_->error.empty()) return state_->error;
    // Takes the final folder, not `made`, because page_top derives the patch folder from it. No
    // add may still be running, as the lists are read without the lock.
    const std::string html = whole_page(state_->options, state_->folder, state_->entries, state_->views);
    if (auto error = write_text(state_->write, (state_->made / "index.html").string(), html)) return error;
    if (auto error = swap_in(state_->made, state_->folder)) return error;
    state_->swapped = true;
    return std::nullopt;
}

std::optional<std::string> write_report(const std::string& folder, const report_options& options,
                                        std::span<const report_picture> pictures, const file_writer& write,
                                        std::vector<picture_figures>* figures, std::span<const report_view> views) {
    report_builder report(folder, options, write);
    // When the folder cannot be made, nothing is drawn and `figures` is left untouched.
    if (auto error = report.start()) return error;
    // Sized beforehand so that each job writes its own element without a lock, and the results
    // keep the order of `pictures` whatever order the jobs end in.
    std::vector<picture_figures> measured(pictures.size());
    // A negative job count becomes 0 before the cast, which would otherwise turn -1 into a huge
    // unsigned number.
    run_parallel(pictures.size(), static_cast<unsigned>(std::max(0, options.jobs)),
                 [&](std::size_t i) { measured[i] = report.add(pictures[i]); });
    // Appended, not assigned, and before finish, so the caller gets the figures even when an image
    // could not be written.
    if (figures != nullptr) figures->insert(figures->end(), measured.begin(), measured.end());
    run_parallel(views.size(), static_cast<unsigned>(std::max(0, options.jobs)),
                 [&](std::size_t i) { report.add_view(views[i]); });
    return report.finish();
}

}  // namespace tessik::preview
