/*
 * Hands the command line to `run_shell`, which does not return.
 */
#include "run_shell.h"

int main(int argc, char** argv) { shell::run_shell(argc, argv); }
