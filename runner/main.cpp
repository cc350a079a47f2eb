/*
 * Hands the process arguments to RunnerMain and returns its status.
 */
#include "runner_main.h"

int main(int argc, char** argv) { return RunnerMain(argc, argv); }
