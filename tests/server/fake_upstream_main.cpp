// The test suite's fake model endpoint as a process, for scripts/bench-server: prints its base URL
// on the first line of standard output and serves until SIGTERM or SIGINT.
#include "FakeUpstream.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    kavelo::FakeUpstream upstream;
    std::printf("%s\n", upstream.baseUrl().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    return 0;
}
