/*
 * Passes the arguments to run_tessik_render and returns its exit status.
 */
#include "app/render_cli.h"

int main(int argc, char** argv) { return tessik::run_tessik_render(argc, argv); }
