// kavelo-server entry: settings, then serve until SIGTERM or SIGINT (SIGHUP reloads the TLS
// certificate); or one operator command on the devices.
#include "server/DeviceAdmin.h"
#include "server/Database.h"
#include "server/KaveloServer.h"
#include "server/SchemaMigrations.h"
#include "server/ServerSettings.h"
#include "server/SettingsError.h"
#include "server/SystemClock.h"

#include <systemd/sd-daemon.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>

namespace {

// Passed to ServerSettings::parse as its environment lookup; an unset variable gives null.
const char *environmentValue(const char *name)
{
    return std::getenv(name);
}

// arguments[0] is "devices". The words before the first "--" form the command, and the rest are
// parsed as settings: "devices reset X --database d" gives the command {"reset", "X"} and settings
// from "--database d". Schema migrations run before the admin command. Settings errors exit with
// 2, other failures with EXIT_FAILURE.
int runDeviceCommand(const std::vector<std::string> &arguments)
{
    // "devices <verb> [ID [N]] [--option value ...]"
    std::vector<std::string> command;
    std::size_t i = 1;
    while (i < arguments.size() && !arguments[i].starts_with("--"))
        command.push_back(arguments[i++]);
    try {
        // Iterator arithmetic needs a signed offset, hence the cast of i.
        const auto settings = kavelo::ServerSettings::parse({arguments.begin() + long(i), arguments.end()},
                                                            environmentValue);
        auto database = kavelo::Database::open(settings.database, 1, settings.storageTimeout);
        kavelo::SchemaMigrations::apply(*database);
        kavelo::SystemClock clock;
        kavelo::DeviceAdmin admin(*database, clock, settings.actionsLimit, settings.selectionsLimit);
        return admin.run(command, std::cout, std::cerr);
    } catch (const kavelo::SettingsError &error) {
        std::cerr << "kavelo-server: " << error.what() << '\n';
        return 2;
    } catch (const std::exception &error) {
        std::cerr << "kavelo-server: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Help and version are honoured wherever they appear among the arguments, before any other
    // parsing.
    for (const auto &argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::cout << kavelo::ServerSettings::helpText();
            return EXIT_SUCCESS;
        }
        if (argument == "--version") {
            std::cout << "kavelo-server " << kavelo::ServerSettings::version() << '\n';
            return EXIT_SUCCESS;
        }
    }
    // "devices" switches to command mode only as the first argument.
    if (!arguments.empty() && arguments.front() == "devices")
        return runDeviceCommand(arguments);

    kavelo::ServerSettings settings;
    try {
        settings = kavelo::ServerSettings::parse(arguments, environmentValue);
    } catch (const kavelo::SettingsError &error) {
        std::cerr << "kavelo-server: " << error.what() << '\n';
        // Invalid settings exit with 2, distinct from a start-up failure, which exits with
        // EXIT_FAILURE.
        return 2;
    }

    // Block the signals before any thread exists, so only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a socket the peer has closed then returns an error instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    kavelo::KaveloServer server(settings, std::make_shared<kavelo::SystemClock>());
    try {
        server.start();
    } catch (const std::exception &error) {
        std::cerr << "kavelo-server: cannot start: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
    // Under systemd (Type=notify) the unit counts as started only now, with the port bound and
    // the database migrated; elsewhere this does nothing.
    sd_notify(0, "READY=1");

    for (;;) {
        int received = 0;
        // Blocks until one of the three blocked signals arrives. SIGHUP reloads the certificate
        // and keeps serving; SIGTERM or SIGINT leaves the loop and shuts the server down.
        sigwait(&signals, &received);
        if (received != SIGHUP)
            break;
        sd_notify(0, "RELOADING=1");
        server.reloadTls();
        sd_notify(0, "READY=1");
    }
    sd_notify(0, "STOPPING=1");
    server.shutdown();
    return EXIT_SUCCESS;
}
