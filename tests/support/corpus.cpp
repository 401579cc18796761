/*
 * Finds the real pictures, views and games that tests run on. Each folder comes from an
 * environment variable or, failing that, from a path compiled in, and the variables are read again
 * at every call. A listing goes from the folder to a sorted list of files and then, when a stride
 * is set, to a sample of that list. An absent folder gives an empty list or false, not an
 * exception, so the caller can choose between skipping and failing.
 */
#include "tests/support/corpus.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace tessik::test {

std::string example_picture(const std::string& name) {
    return std::string(TESSIK_SOURCE_DIR) + "/examples/" + name;
}

std::string corpus_folder() {
    // A variable set to nothing counts as unset and gives the built-in folder.
    const char* setting = std::getenv("TESSIK_CORPUS");
    return setting != nullptr && *setting != '\0' ? setting : TESSIK_DEFAULT_CORPUS;
}

std::string games_folder() {
    const char* setting = std::getenv("TESSIK_GAMES");
    return setting != nullptr && *setting != '\0' ? setting : TESSIK_DEFAULT_GAMES;
}

std::string views_folder() {
    const char* setting = std::getenv("TESSIK_VIEWS");
    return setting != nullptr && *setting != '\0' ? setting : TESSIK_DEFAULT_VIEWS;
}

std::string game_folder(const std::string& id) { return games_folder() + "/" + id; }

bool games_present() {
    std::error_code error;
    return std::filesystem::is_directory(games_folder(), error);
}

bool corpus_required() {
    const char* setting = std::getenv("TESSIK_REQUIRE_CORPUS");
    // Exactly "1" turns this on; "true" or "01" leaves it off.
    return setting != nullptr && std::string(setting) == "1";
}

namespace {

std::vector<std::string> files_named(const std::string& folder, const char* extension) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path().string());
    // Directory order is unspecified; sorting makes a stride pick the same files on each run.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::vector<std::string> agp_files(const std::string& folder) { return files_named(folder, ".agp"); }

std::vector<std::string> agv_files(const std::string& folder) { return files_named(folder, ".agv"); }

std::vector<std::string> corpus_views() {
    std::vector<std::string> views = agv_files(views_folder());
    // A slow build may take every n-th view only, and those of the two games with bad views.
    const char* stride_setting = std::getenv("TESSIK_CORPUS_STRIDE");
    // atol gives 0 for text that is no number, and a value below 2 keeps the whole list.
    const long stride = stride_setting != nullptr ? std::atol(stride_setting) : 1;
    if (stride > 1) {
        std::vector<std::string> sample;
        // With a stride of 3 and ten views, indexes 0, 3, 6 and 9 stay, plus those of g001 and
        // g006 between them.
        for (std::size_t i = 0; i < views.size(); ++i)
            if (i % static_cast<std::size_t>(stride) == 0 || views[i].find("/g001/") != std::string::npos ||
                views[i].find("/g006/") != std::string::npos)
                sample.push_back(views[i]);
        views.swap(sample);
    }
    return views;
}

std::vector<std::string> corpus_pictures() {
    std::vector<std::string> pictures = agp_files(corpus_folder());
    // A slow build (the sanitizers) may take every n-th picture only, and the
    // pictures known to stop.
    const char* stride_setting = std::getenv("TESSIK_CORPUS_STRIDE");
    const long stride = stride_setting != nullptr ? std::atol(stride_setting) : 1;
    if (stride > 1) {
        std::vector<std::string> sample;
        // One pass with one test per index keeps the order, and enters a stopping picture once
        // even when the stride also picks it.
        for (std::size_t i = 0; i < pictures.size(); ++i)
            if (i % static_cast<std::size_t>(stride) == 0 || corpus_picture_stops(pictures[i]))
                sample.push_back(pictures[i]);
        pictures.swap(sample);
    }
    return pictures;
}

bool corpus_picture_stops(const std::string& path) {
    // Matched as path endings, so the corpus may lie anywhere: "/data/g006/003.agp" matches.
    static const char* const stopping[] = {"g006/003.agp", "g006/004.agp", "g009/003.agp", "g009/004.agp"};
    return std::any_of(std::begin(stopping), std::end(stopping), [&](const char* name) {
        return path.size() >= std::string(name).size() && path.ends_with(name);
    });
}

}  // namespace tessik::test
