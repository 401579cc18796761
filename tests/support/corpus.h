// The real pictures: the few shipped with the sources, and the whole corpus
// found through TESSIK_CORPUS (default: the folder set when building). The
// tests, the benchmarks and the fidelity measurement all find it here.
#pragma once

#include <string>
#include <vector>

namespace tessik::test {

// A picture shipped in the sources' examples/ folder.
std::string example_picture(const std::string& name);

// Every .agp file below `folder`, sorted; empty when the folder is absent.
std::vector<std::string> agp_files(const std::string& folder);
// Every picture of the corpus, sorted (with TESSIK_CORPUS_STRIDE=n, every n-th and the four that
// stop); empty when the folder is absent.
std::vector<std::string> corpus_pictures();
std::string corpus_folder();
// The real views (gNNN/NNN.agv), found through TESSIK_VIEWS (default: the folder
// set when building), sorted (with TESSIK_CORPUS_STRIDE=n, every n-th and those
// of g001 and g006, the games with bad views); empty when the folder is absent.
std::vector<std::string> corpus_views();
// Every .agv file below `folder`, sorted; empty when the folder is absent.
std::vector<std::string> agv_files(const std::string& folder);
std::string views_folder();

// Whether an absent corpus must fail the run (TESSIK_REQUIRE_CORPUS=1, as in CI).
bool corpus_required();

// The real games, one folder per game, found through TESSIK_GAMES (default: the
// folder set when building); `game_folder("g083")` is one of them.
std::string games_folder();
std::string game_folder(const std::string& id);
// Whether the games folder is there.
bool games_present();

// The four corpus pictures that hold a byte without translation at a code position.
bool corpus_picture_stops(const std::string& path);

}  // namespace tessik::test

// Skips the test (or fails it, when the corpus is required) when the corpus is absent.
#define TESSIK_NEED_CORPUS(pictures)                                                              \
    do {                                                                                          \
        if ((pictures).empty()) {                                                                 \
            if (::tessik::test::corpus_required())                                                \
                FAIL() << "the corpus of real pictures is absent: " << ::tessik::test::corpus_folder(); \
            GTEST_SKIP() << "the corpus of real pictures is absent: "                             \
                         << ::tessik::test::corpus_folder() << " (set TESSIK_CORPUS)";            \
        }                                                                                         \
    } while (false)

// Skips the test (or fails it, when the corpus is required) when the real views are absent.
#define TESSIK_NEED_VIEWS(views)                                                                  \
    do {                                                                                          \
        if ((views).empty()) {                                                                    \
            if (::tessik::test::corpus_required())                                                \
                FAIL() << "the real views are absent: " << ::tessik::test::views_folder();        \
            GTEST_SKIP() << "the real views are absent: " << ::tessik::test::views_folder()       \
                         << " (set TESSIK_VIEWS)";                                                \
        }                                                                                         \
    } while (false)

// Skips the test (or fails it, when the corpus is required) when the real games are absent.
#define TESSIK_NEED_GAMES()                                                                       \
    do {                                                                                          \
        if (!::tessik::test::games_present()) {                                                   \
            if (::tessik::test::corpus_required())                                                \
                FAIL() << "the real games are absent: " << ::tessik::test::games_folder();        \
            GTEST_SKIP() << "the real games are absent: " << ::tessik::test::games_folder()       \
                         << " (set TESSIK_GAMES)";                                                \
        }                                                                                         \
    } while (false)
