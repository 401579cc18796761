/*
 * Starts tessik and returns its status as the process's own.
 */
#include "app/driver.h"

int main(int argc, char** argv) { return tessik::run_tessik(argc, argv); }
