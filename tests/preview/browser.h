// Opening pages in a real browser: Debian's chromium, headless, with a profile of
// its own in a temporary folder (never the user's).
#pragma once

#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/process.h"

namespace tessik::test {

// The browser: TESSIK_CHROMIUM, else chromium on the PATH; empty when there is none.
std::string chromium();

// Chromium headless with `arguments`, its profile in `folder`.
run_result browse(const temp_folder& folder, const std::vector<std::string>& arguments);

// The images of a page once everything has loaded: how many the page has, how
// many are loaded (complete, with a width), and how many take room on the page
// and are visible, first as the page opens and then with every <details> open.
struct image_counts {
    bool found = false;  // the check ran and reported
    int closed_shown = 0, closed_loaded = 0, closed_all = 0;
    int open_shown = 0, open_loaded = 0, open_all = 0;
    std::string output;  // what the browser printed, for messages
};

// Counts the images of `page` (an HTML file) through a test-only copy of it,
// beside it, that adds the counting script; the page itself holds no script.
image_counts count_images(const temp_folder& folder, const std::string& page);

// How `page` lays out in a window `width` pixels wide: the page's own width (wider than the
// window when it scrolls sideways), and the right edge of the furthest of the first `columns`
// cells of each row of the tables matching `table` (a CSS selector).
struct page_layout {
    bool found = false;
    int window = 0, page = 0, cells_right = 0, rows = 0;
    std::string output;
};
page_layout lay_out(const temp_folder& folder, const std::string& page, int width, const std::string& table, int columns);

// A screenshot of `page` in a window `width` x `height`; returns the PNG's bytes (empty on failure).
std::vector<std::uint8_t> screenshot(const temp_folder& folder, const std::string& page, int width, int height);

}  // namespace tessik::test

// Skips the test (or fails it where the real data is required, as in CI, whose
// .ci/run installs chromium) when there is no browser.
#define TESSIK_NEED_BROWSER()                                                                             \
    do {                                                                                                  \
        if (::tessik::test::chromium().empty()) {                                                         \
            if (::tessik::test::corpus_required())                                                        \
                FAIL() << "chromium is absent (.ci/run installs it; or set TESSIK_CHROMIUM)";             \
            GTEST_SKIP() << "chromium is absent: install Debian's chromium or set TESSIK_CHROMIUM";       \
        }                                                                                                 \
    } while (false)
