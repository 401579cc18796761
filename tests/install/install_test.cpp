// What an install puts beside the programs, checked against the built programs:
// the man pages and bash completions name every option --help lists, and the
// Debian package holds the programs, pages, completions and copyright, with no
// error lintian knows of.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/corpus.h"
#include "tests/support/hex.h"
#include "tests/support/process.h"

namespace tessik::test {
namespace {

namespace fs = std::filesystem;

struct program {
    std::string name, binary;
};

// The order is part of the contract: tests below pick programs by index, 0 for tessik, 1 for
// tessik-game, 2 for tessik-render and 3 for tessik-view. Add new ones at the end.
const std::vector<program>& programs() {
    static const std::vector<program> all{
        {"tessik", TESSIK_BINARY},
        {"tessik-game", TESSIK_GAME_BINARY},
        {"tessik-render", TESSIK_RENDER_BINARY},
        {"tessik-view", TESSIK_VIEW_BINARY}};
    return all;
}

// The programs a test needs, else it is skipped (or fails where everything is required, as in CI).
#define TESSIK_NEED_TOOL(path)                                                                  \
    do {                                                                                        \
        if (!fs::exists(path)) {                                                                \
            if (corpus_required()) FAIL() << (path) << " is absent (.ci/run installs it)";      \
            GTEST_SKIP() << (path) << " is absent";                                             \
        }                                                                                       \
    } while (false)

// Gathers what the first group of the pattern captured in each match, so the pattern needs a
// group. The set drops repeats, such as an option that the help mentions twice.
std::set<std::string> matches(const std::string& text, const std::string& pattern) {
    std::set<std::string> found;
    // Kept in a named variable because the iterators refer to the expression and would dangle if
    // it were a temporary.
    const std::regex expression(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1]);
    return found;
}

std::string help_of(const program& p) {
    const run_result run = run_program({p.binary, "--help"});
    EXPECT_EQ(run.status, 0) << p.name << ": " << run.err;
    return run.out;
}

// The options --help names, and --help and --version, which every program takes.
std::set<std::string> options_of(const program& p) {
    // A letter must follow the two hyphens, so a bare "--" is not taken for an option, and the
    // match stops at a space or an equals sign: "--format=agi" gives "--format".
    std::set<std::string> options = matches(help_of(p), "(--[a-z][a-z-]*)");
    options.insert({"--help", "--version"});
    return options;
}

std::string man_page(const program& p) { return std::string(TESSIK_BUILD_DIR) + "/man/" + p.name + ".1"; }

TEST(ManPages, RenderWithoutWarningsAndAreInstalledGzipped) {
    TESSIK_NEED_TOOL("/usr/bin/groff");
    for (const program& p : programs()) {
        // -ww turns on every warning and -z suppresses the formatted page, so what remains is the
        // error output. It is checked beside the status because groff can warn and still exit with
        // 0.
        const run_result run = run_program({"/usr/bin/groff", "-man", "-ww", "-z", man_page(p)});
        EXPECT_EQ(run.status, 0) << p.name;
        EXPECT_EQ(run.err, "") << p.name;
        // -dc unpacks to standard output and leaves the .gz file in place, so the result can be
        // compared byte for byte with the plain page.
        const run_result unzipped = run_program({"/usr/bin/gzip", "-dc", man_page(p) + ".gz"});
        const bytes page = read_file(man_page(p));
        EXPECT_EQ(unzipped.out, std::string(page.begin(), page.end())) << p.name;
        EXPECT_EQ(unzipped.out.find("@TESSIK_VERSION@"), std::string::npos) << "the version is filled in";
    }
}

TEST(ManPages, NameEveryOptionOfHelpAndHaveEverySection) {
    TESSIK_NEED_TOOL("/usr/bin/groff");
    for (const program& p : programs()) {
        SCOPED_TRACE(p.name);
        // The -P options reach the terminal driver and turn off escape sequences, bold,
        // underlining and overstriking. Otherwise control characters between the letters would
        // keep the searches below from finding an option.
        const run_result page = run_program({"/usr/bin/groff", "-man", "-Tascii", "-P-cbou", man_page(p)});
        ASSERT_EQ(page.status, 0) << page.err;
        for (const std::string& option : options_of(p)) EXPECT_NE(page.out.find(option), std::string::npos) << option;
        // A heading counts only when it fills a line from the first column, so the same word in
        // running text does not satisfy the check.
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES", "FILES"})
            EXPECT_NE(page.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    }
}

// Completes the words of `line` (the last one the word being completed) as bash does with the
// program's completion loaded, run in `folder`; one candidate a line.
std::set<std::string> complete(const program& p, const std::vector<std::string>& line, const std::string& folder = ".") {
    // Single quotes keep an empty word as a word and stop bash from expanding anything in it. The
    // words themselves must therefore hold no single quote.
    std::string words;
    for (const std::string& word : line) words += " '" + word + "'";
    // "complete -p" prints the registration, from which the two expansions cut the name after "-F
    // ". The words {"--screen", "p"} then become COMP_WORDS=(tessik-render '--screen' 'p') with
    // COMP_CWORD=2, the program itself being word 0. The steps are joined by &&, so one that fails
    // shows up in the exit status.
    const std::string script = "cd '" + folder + "' && source '" + std::string(TESSIK_SOURCE_DIR) + "/completions/" +
                               p.name + "' && completion=$(complete -p " + p.name +
                               ") && function=${completion##*-F } && function=${function%% *} && COMP_WORDS=(" + p.name +
                               words + ") && COMP_CWORD=" + std::to_string(line.size()) +
                               " && $function && printf '%s\\n' \"${COMPREPLY[@]}\"";
    // The two flags keep the startup files of whoever runs the test from changing the completion.
    const run_result run = run_program({"/bin/bash", "--norc", "--noprofile", "-c", script});
    EXPECT_EQ(run.status, 0) << run.err;
    std::set<std::string> candidates;
    std::istringstream lines(run.out);
    // With no candidates printf still prints one empty line; dropping it makes "nothing offered"
    // an empty set.
    for (std::string candidate; std::getline(lines, candidate);)
        if (!candidate.empty()) candidates.insert(candidate);
    return candidates;
}

TEST(Completions, OfferTheOptionsOfHelp) {
    // Equality checks both directions: an option of the help that the completion lacks fails, and
    // so does one offered that the help does not name.
    for (const program& p : programs()) EXPECT_EQ(complete(p, {"--"}), options_of(p)) << p.name;
    EXPECT_EQ(complete(programs()[1], {"--re"}), std::set<std::string>{"--report"});
}

// The values an option takes, as --help spells them ("--screen visual|priority|control|all"),
// and those of the numbers.
TEST(Completions, OfferTheValuesOptionsTake) {
    std::size_t spelled = 0;
    for (const program& p : programs()) {
        const std::string help = help_of(p);
        // Needs at least two alternatives joined by bars, so an option followed by a single
        // placeholder is passed over. "--screen visual|priority|control|all" gives the option in
        // group 1 and all four values, still joined, in group 2.
        const std::regex choice("(--[a-z]+)[ =]([a-z]+(\\|[a-z]+)+)");
        for (auto it = std::sregex_iterator(help.begin(), help.end(), choice); it != std::sregex_iterator(); ++it) {
            const std::string option = (*it)[1], values = (*it)[2];
            std::set<std::string> expected;
            std::istringstream split(values);
            for (std::string value; std::getline(split, value, '|');) expected.insert(value);
            EXPECT_EQ(complete(p, {option, ""}), expected) << p.name << " " << option;
            EXPECT_EQ(complete(p, {option, "=", ""}), expected) << "--option=value as bash splits it: three words";
            ++spelled;
        }
    }
    // Without a minimum the loop would pass unnoticed if the help changed its spelling and the
    // expression matched nothing.
    EXPECT_GE(spelled, 3u) << "--screen, --format and --interpreter";
    const program& render = programs()[2];
    const program& game = programs()[1];
    EXPECT_EQ(complete(render, {"--screen", "p"}), std::set<std::string>{"priority"});
    // Here the option and its value arrive as one unsplit word, so the candidate has to repeat
    // "--format=" in front of the value.
    EXPECT_EQ(complete(render, {"--format=a"}), std::set<std::string>{"--format=agi"});
    EXPECT_EQ(complete(render, {"--scale", ""}).size(), 8u);
    EXPECT_EQ(complete(game, {"--pictures", ""}), std::set<std::string>{"0-255"});
    EXPECT_EQ(complete(game, {"--views", ""}), std::set<std::string>{"0-255"});
    // The rest of the list depends on the machine, so only the value that exists everywhere is
    // checked.
    const std::set<std::string> jobs = complete(game, {"--jobs", ""});
    EXPECT_TRUE(jobs.count("1")) << "--jobs offers 1 to the number of cores";
}

// tessik and tessik-render take files, tessik-game folders.
TEST(Completions, OfferFilesOrFolders) {
    temp_folder folder;
    write_file(folder.path("pic.agp"), from_hex("FF"));
    fs::create_directory(folder.path("game"));
    // One file and one folder are enough to tell the two kinds of completion apart: offering files
    // adds pic.agp to the result.
    const std::set<std::string> both{"game", "pic.agp"}, folders{"game"};
    EXPECT_EQ(complete(programs()[0], {""}, folder.path()), both);
    // A file already on the line does not end the offering, and the same name may be offered
    // again.
    EXPECT_EQ(complete(programs()[0], {"--exact", "pic.agp", ""}, folder.path()), both);
    EXPECT_EQ(complete(programs()[2], {"--compare", ""}, folder.path()), both);
    EXPECT_EQ(complete(programs()[3], {""}, folder.path()), both);
    EXPECT_EQ(complete(programs()[3], {"--early", "view.agv", ""}, folder.path()), both);
    EXPECT_EQ(complete(programs()[1], {""}, folder.path()), folders);
    // Here "--" is an earlier word and the empty one is being completed, so folders are expected;
    // as the last word, "--" asks for options.
    EXPECT_EQ(complete(programs()[1], {"--", ""}, folder.path()), folders);
}

// `cpack -G DEB`, as in the build folder, into a folder of the test's own; then the package's
// contents, lintian, and the programs unpacked from it.
TEST(Package, DebHoldsTheProgramsPagesCompletionsAndCopyright) {
    TESSIK_NEED_TOOL(TESSIK_CPACK);
    TESSIK_NEED_TOOL("/usr/bin/dpkg-deb");
    temp_folder folder;
    const run_result pack = run_program({TESSIK_CPACK, "-G", "DEB", "--config",
                                         std::string(TESSIK_BUILD_DIR) + "/CPackConfig.cmake", "-B", folder.path()},
                                        "/dev/null", 600);
    ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
    // The package's file name is not spelled out here, so it is found by its extension.
    std::string deb;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().extension() == ".deb") deb = entry.path().string();
    ASSERT_FALSE(deb.empty()) << pack.out;

    const run_result contents = run_program({"/usr/bin/dpkg-deb", "--contents", deb});
    ASSERT_EQ(contents.status, 0) << contents.err;
    std::vector<std::string> expected{"./usr/share/doc/tessik/copyright", "./usr/share/doc/tessik/changelog.gz"};
    for (const program& p : programs())
        expected.insert(expected.end(), {"./usr/bin/" + p.name, "./usr/share/man/man1/" + p.name + ".1.gz",
                                         "./usr/share/bash-completion/completions/" + p.name});
    // The space before and the line end after tie the match to a whole path. Without them
    // "./usr/bin/tessik" would also be found inside "./usr/bin/tessik-game", and a missing program
    // would go unnoticed.
    for (const std::string& file : expected)
        EXPECT_NE(contents.out.find(" " + file + "\n"), std::string::npos) << file << " in\n" << contents.out;

    // -x only unpacks the tree into the given folder; nothing is installed on the machine and no
    // root rights are needed.
    const run_result unpack = run_program({"/usr/bin/dpkg-deb", "-x", deb, folder.path("root")});
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    const bytes copyright = read_file(folder.path("root/usr/share/doc/tessik/copyright"));
    const std::string text(copyright.begin(), copyright.end());
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with".
    EXPECT_EQ(text.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(text.find("License: Expat\n Permission is hereby granted"), std::string::npos);
    for (const program& p : programs()) {
        // Runs the copy from the unpacked package, not the one in the build folder, so a program
        // damaged or left unusable by packaging is caught.
        const run_result version = run_program({folder.path("root/usr/bin/" + p.name), "--version"});
        EXPECT_EQ(version.status, 0) << p.name << ": " << version.err;
        EXPECT_NE(version.out.find(p.name), std::string::npos) << version.out;
    }

    // Asked for this late so that the checks of the package above still run on a machine without
    // lintian.
    TESSIK_NEED_TOOL("/usr/bin/lintian");
    const run_result lint = run_program({"/usr/bin/lintian", deb}, "/dev/null", 600);
    // Errors are the lines beginning with "E: ". This finds them from the second line on, and the
    // next check covers the first line, which has no line end before it. Warnings do not fail the
    // test.
    EXPECT_EQ(lint.out.find("\nE: "), std::string::npos) << lint.out;
    EXPECT_NE(lint.out.rfind("E: ", 0), 0u) << lint.out;
}

}  // namespace
}  // namespace tessik::test
