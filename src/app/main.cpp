/*
 * Hands the arguments, without the program name, first to the GUI application and then to the
 * command-line tool; anything neither claims prints the usage and exits with status 2.
 */
#include "app/KaveloApp.h"
#include "app/CommandLine.h"

#include <cstdio>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (kavelo::KaveloApp::handles(arguments))
        return kavelo::KaveloApp::run(argc, argv);
    if (kavelo::CommandLine::handles(arguments))
        return kavelo::CommandLine::run(argc, argv);
    std::fprintf(stderr, "kavelo: unknown command \"%s\"\n\n%s\n", qPrintable(arguments.join(QLatin1Char(' '))),
                 qPrintable(kavelo::CommandLine::usage()));
    return 2;
}
