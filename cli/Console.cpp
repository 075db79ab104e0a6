#include "cli/Console.h"

#include <atomic>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace patrimonio {

namespace {

// Set by whichever thread takes a pending signal, or by the thread Windows runs its console
// handler on.
std::atomic<int> requested{static_cast<int>(StopSignal::None)};
static_assert(std::atomic<int>::is_always_lock_free);

void note(StopSignal signal) {
    int none = static_cast<int>(StopSignal::None);
    requested.compare_exchange_strong(none, static_cast<int>(signal));
}

#ifdef _WIN32
BOOL WINAPI onConsoleEvent(DWORD event) {
    note(event == CTRL_C_EVENT ? StopSignal::Interrupt : StopSignal::Terminate);
    return TRUE;
}
#else
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Takes a stop signal that waits, if one does.
void takePending() {
    sigset_t pending;
    if (sigpending(&pending) != 0) return;
    for (const int signal : {SIGINT, SIGTERM}) {
        if (sigismember(&pending, signal) != 1) continue;
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        int taken = 0;
        if (sigwait(&one, &taken) == 0)
            note(taken == SIGINT ? StopSignal::Interrupt : StopSignal::Terminate);
    }
}
#endif

}  // namespace

void installStopHandlers() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    // No handler: the database client library puts its own on SIGINT and SIGTERM at its first
    // connection, and its handler closes every connection of the program, so that the run
    // would fail where it stands instead of stopping where nothing is half written. The
    // signals are held back from every thread (those made later inherit it) and taken when
    // the run looks for a stop.
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Output piped to a program that has ended (a pager closed, a tee killed) must not end a
    // run in the middle of the purge: writes then fail quietly and the run goes on, its log
    // file still written.
    signal(SIGPIPE, SIG_IGN);
#endif
}

StopSignal stopSignal() {
#ifndef _WIN32
    takePending();
#endif
    return static_cast<StopSignal>(requested.load());
}

bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

int terminalColumns(std::FILE* stream) {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (GetConsoleScreenBufferInfo(handle, &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size = {};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    return 80;
}

}  // namespace patrimonio
