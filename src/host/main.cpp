// quenvar-host: the headless host of the Quenvar engine and its local API.

#include <cstdlib>
#include <iostream>

#include "HostCommands.h"
#include "HostOptions.h"
#include "platform/Process.h"

int main(int argc, char** argv) {
    quenvar::process::harden();  // before any secret is read
    using namespace quenvar::host;
    // Parsing is inside the try as well, so a wrong command line ends with a message and a status
    // instead of an uncaught exception.
    try {
        // The program name is dropped, so the first word is the command or an option. The
        // environment comes in as a function, which returns nothing for an unset variable but an
        // empty string for one set to nothing.
        const Command command = parseArguments(std::vector<std::string>(argv + 1, argv + argc), [](const std::string& name) {
            const char* value = std::getenv(name.c_str());
            return value ? std::optional<std::string>(value) : std::nullopt;
        });
        switch (command.kind) {
            case Command::Kind::help:
                std::cout << usageText();
                return 0;
            case Command::Kind::version:
                std::cout << "quenvar-host " << QUENVAR_VERSION << "\n";
                return 0;
            case Command::Kind::init:
                return runInit(command.init);
            case Command::Kind::serve:
                return runServe(command.serve);
            case Command::Kind::transfer:
                return runTransfer(command.transfer);
        }
    } catch (const UsageError& e) {
        // A usage error has its own handler ahead of the general one: status 2 means a wrong
        // command line, 1 a failure while running.
        std::cerr << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
