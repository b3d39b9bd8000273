// kavelo-server entry: settings, then serve until SIGTERM or SIGINT.
#include "server/KaveloServer.h"
#include "server/ServerSettings.h"
#include "server/SettingsError.h"
#include "server/SystemClock.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>

int main(int argc, char **argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const auto &argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::cout << kavelo::ServerSettings::helpText();
            return EXIT_SUCCESS;
        }
    }

    kavelo::ServerSettings settings;
    try {
        settings = kavelo::ServerSettings::parse(arguments, [](const char *name) { return std::getenv(name); });
    } catch (const kavelo::SettingsError &error) {
        std::cerr << "kavelo-server: " << error.what() << '\n';
        return 2;
    }

    // Block the stop signals before any thread exists, so only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    kavelo::KaveloServer server(settings, std::make_shared<kavelo::SystemClock>());
    try {
        server.start();
    } catch (const std::exception &error) {
        std::cerr << "kavelo-server: cannot start: " << error.what() << '\n';
        return EXIT_FAILURE;
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    server.shutdown();
    return EXIT_SUCCESS;
}
