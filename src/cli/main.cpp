// qvr: the Quenvar command-line tool. It reaches the vault only through the running app's local API.

#include "Startup.h"

int main(int argc, char** argv) { return quenvar::cli::runCli(quenvar::cli::Words(argv + 1, argv + argc)); }
