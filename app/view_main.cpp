/*
 * Gives run_tessik_view and the arguments to run_program and exits with its result.
 */
#include "app/view_cli.h"
#include "services/program.h"

int main(int argc, char** argv) { return tessik::run_program("tessik-view", tessik::run_tessik_view, argc, argv); }
