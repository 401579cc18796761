/*
 * Gives run_tessik_render and the arguments to run_program and exits with its result.
 */
#include "app/render_cli.h"
#include "services/program.h"

int main(int argc, char** argv) { return tessik::run_program("tessik-render", tessik::run_tessik_render, argc, argv); }
