// qvr: the Quenvar command-line tool. It reaches the vault only through the running app's local API.

#include "Startup.h"
#include "platform/Process.h"

int main(int argc, char** argv) {
    quenvar::process::harden();  // before any secret is read
    return quenvar::cli::runCli(quenvar::cli::Words(argv + 1, argv + argc));
}
