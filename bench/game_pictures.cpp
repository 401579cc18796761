// Writes every picture of a game folder that reads as FOLDER/NNN.agp (the bare
// stream tessik converts), so bench/game can time them one by one.
// Usage: tessik-game-pictures GAME_FOLDER FOLDER
#include <cstdio>

#include "games/game.h"
#include "tests/support/hex.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: tessik-game-pictures GAME_FOLDER FOLDER\n", stderr);
        return 2;
    }
    const tessik::games::found_game game = tessik::games::find_game(argv[1]);
    if (!game.files) {
        std::fprintf(stderr, "tessik-game-pictures: %s\n", game.error.c_str());
        return 1;
    }
    const tessik::games::game_reading reading = tessik::games::read_pictures(*game.files);
    if (!reading.ok()) {
        std::fprintf(stderr, "tessik-game-pictures: %s\n", reading.error.c_str());
        return 1;
    }
    for (const tessik::games::game_picture& picture : reading.pictures) {
        if (picture.bad) continue;
        char name[32];
        std::snprintf(name, sizeof name, "/%03d.agp", picture.number);
        tessik::test::write_file(argv[2] + std::string(name), picture.stream);
    }
    return 0;
}
