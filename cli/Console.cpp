#include "cli/Console.h"

#include <atomic>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace patrimonio {

namespace {

// Written by a signal handler (or Windows' handler thread): a lock-free atomic only.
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
void onSignal(int signal) {
    note(signal == SIGINT ? StopSignal::Interrupt : StopSignal::Terminate);
}
#endif

}  // namespace

void installStopHandlers() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // The client library's reads and writes on the server's socket go on after a signal
    // instead of failing half-way.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

StopSignal stopSignal() {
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
