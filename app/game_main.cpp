/*
 * Starts tessik-game and returns its status as the process's own.
 */
#include "app/game_cli.h"

int main(int argc, char** argv) { return tessik::run_tessik_game(argc, argv); }
