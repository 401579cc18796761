/*
 * Hands the arguments to run_tessik_game through run_program, named tessik-game.
 */
#include "app/game_cli.h"
#include "services/program.h"

int main(int argc, char** argv) { return tessik::run_program("tessik-game", tessik::run_tessik_game, argc, argv); }
