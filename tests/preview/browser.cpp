/*
 * Finds a Chromium executable, runs it headless on local HTML files, and turns what it prints or
 * draws into values that tests can check. Both measuring functions write a temporary harness page
 * beside the page under test, let its script append a line of numbers to the DOM, and read that
 * line back from the dumped DOM with a regular expression. The screenshot function opens the page
 * directly and reads back the PNG. All three go through one launcher, which keeps the browser
 * profile in the caller's temporary folder, so calls sharing a folder also share a profile.
 */
#include "tests/preview/browser.h"

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "tests/support/hex.h"

namespace tessik::test {

namespace fs = std::filesystem;

// A non-empty TESSIK_CHROMIUM is returned as it stands, without checking that the file exists; an
// empty one counts as unset.
std::string chromium() {
    if (const char* set = std::getenv("TESSIK_CHROMIUM"); set != nullptr && *set != '\0') return set;
    const char* path = std::getenv("PATH");
    const std::string folders = path == nullptr ? "/usr/bin" : path;
    // With "/a:/b" (size 5) the folders are cut at 0-2 and 3-5, then start becomes 6 and the loop
    // ends. The last folder has no colon after it, so its end is clamped to the size.
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && fs::exists(fs::path(folder) / "chromium")) return (fs::path(folder) / "chromium").string();
        start = end + 1;
    }
    return "";
}

run_result browse(const temp_folder& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{chromium(), "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                  "--no-first-run", "--user-data-dir=" + folder.path("browser-profile"),
                                  "--virtual-time-budget=20000"};
    // The caller's arguments go last, so the page's URL ends the command line.
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program(argv, "/dev/null", 120);
}

namespace {

// Runs once everything has loaded: counts, opens every <details>, counts again, and
// writes the counts into the page for --dump-dom to show.
constexpr char image_check[] = R"(<script>
function count() {
  const images = [...document.images];
  const shown = images.filter(i => {
    const r = i.getBoundingClientRect();
    return i.checkVisibility({visibilityProperty: true, opacityProperty: true}) && r.width > 0 && r.height > 0;
  });
  const loaded = images.filter(i => i.complete && i.naturalWidth > 0);
  return shown.length + '/' + loaded.length + '/' + images.length;
}
window.addEventListener('load', () => {
  const closed = count();
  for (const d of document.querySelectorAll('details')) d.open = true;
  const out = document.createElement('pre');
  out.textContent = 'image-check closed ' + closed + ' open ' + count();
  document.body.appendChild(out);
});
</script>
)";

}  // namespace

image_counts count_images(const temp_folder& folder, const std::string& page) {
    const bytes html = read_file(page);
    std::string harness(html.begin(), html.end());
    const std::size_t body_end = harness.rfind("</body>");
    // The script goes before the last closing body tag, or at the very end when the page has none.
    harness.insert(body_end == std::string::npos ? harness.size() : body_end, image_check);
    // The copy must sit in the page's own folder for relative image paths to resolve. Its name is
    // fixed, so calls on pages of one folder must not overlap.
    const std::string harness_path = (fs::path(page).parent_path() / "image-check.html").string();
    write_file(harness_path, bytes(harness.begin(), harness.end()));
    const run_result run = browse(folder, {"--dump-dom", "file://" + fs::absolute(harness_path).string()});
    fs::remove(harness_path);
    image_counts counts;
    counts.output = run.out.substr(0, 2000) + run.err.substr(0, 2000);
    std::smatch m;
    // The dumped DOM also holds the script's source, but there a quote follows "closed ", not a
    // digit, so only the computed line can match.
    if (run.status != 0 ||
        !std::regex_search(run.out, m, std::regex("image-check closed (\\d+)/(\\d+)/(\\d+) open (\\d+)/(\\d+)/(\\d+)")))
        return counts;
    counts.found = true;
    int* fields[] = {&counts.closed_shown, &counts.closed_loaded, &counts.closed_all,
                     &counts.open_shown,   &counts.open_loaded,   &counts.open_all};
    // m[0] is the whole match, so the groups start at 1: "closed 3/8/8 open 8/8/8" gives
    // closed_shown 3 and open_all 8.
    for (int i = 0; i < 6; ++i) *fields[i] = std::stoi(m[i + 1]);
    return counts;
}

// Headless chromium's windows are at least 500 pixels wide, so the page is laid out in a frame
// of the width asked for, inside a test-only page beside it (which the frame's page may be read from).
page_layout lay_out(const temp_folder& folder, const std::string& page, int width, const std::string& table,
                    int columns) {
    // The selector is pasted into a single-quoted script string with " tr" after it, so it must
    // hold no single quote and be one selector, not a comma list. Without matching rows,
    // cells_right and rows are 0 and found is still true.
    const std::string frame = "document.getElementById('page')";
    const std::string harness = "<!DOCTYPE html>\n<html><body style=\"margin:0\"><iframe id=\"page\" src=\"" +
                                fs::path(page).filename().string() + "\" style=\"width:" + std::to_string(width) +
                                "px;height:900px;border:0\"></iframe>\n<script>\n" + frame +
                                ".addEventListener('load', () => {\n"
                                "  const w = " + frame + ".contentWindow, d = w.document;\n"
                                "  let right = 0, rows = 0;\n"
                                "  for (const row of d.querySelectorAll('" + table + " tr')) {\n"
                                "    ++rows;\n"
                                "    for (const c of [...row.children].slice(0, " + std::to_string(columns) + "))\n"
                                "      right = Math.max(right, c.getBoundingClientRect().right);\n"
                                "  }\n"
                                "  const out = document.createElement('pre');\n"
                                "  out.textContent = 'layout ' + w.innerWidth + ' ' + d.documentElement.scrollWidth + ' ' +"
                                " Math.ceil(right) + ' ' + rows;\n"
                                "  document.body.appendChild(out);\n});\n</script></body></html>\n";
    const std::string harness_path = (fs::path(page).parent_path() / "layout-check.html").string();
    write_file(harness_path, bytes(harness.begin(), harness.end()));
    // The frame's style sets the measured width; the window only has to be as wide, so 320 gets an
    // 800 window and 1000 gets 1000.
    const run_result run = browse(folder, {"--window-size=" + std::to_string(std::max(width, 800)) + ",900",
                                           "--allow-file-access-from-files", "--dump-dom",
                                           "file://" + fs::absolute(harness_path).string()});
    fs::remove(harness_path);
    page_layout layout;
    layout.output = run.out.substr(0, 2000) + run.err.substr(0, 2000);
    std::smatch m;
    // The pattern takes whole numbers only, which is why the script rounds the fractional right
    // edge up.
    if (run.status != 0 || !std::regex_search(run.out, m, std::regex("layout (\\d+) (\\d+) (\\d+) (\\d+)"))) return layout;
    layout.found = true;
    layout.window = std::stoi(m[1]);
    layout.page = std::stoi(m[2]);
    layout.cells_right = std::stoi(m[3]);
    layout.rows = std::stoi(m[4]);
    return layout;
}

std::vector<std::uint8_t> screenshot(const temp_folder& folder, const std::string& page, int width, int height) {
    // The name holds the width but not the height, so a second shot of the same width in this
    // folder uses the same file.
    const std::string shot = folder.path("screenshot-" + std::to_string(width) + ".png");
    const run_result run = browse(folder, {"--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                           "--screenshot=" + shot, "file://" + fs::absolute(page).string()});
    if (run.status != 0 || !fs::exists(shot)) return {};
    return read_file(shot);
}

}  // namespace tessik::test
