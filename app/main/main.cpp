/*
 * Passes the command line to RunGame, whose result becomes the exit code.
 */
#include "app/entry.h"

int main(int argc, char** argv) { return RunGame(argc, argv); }
