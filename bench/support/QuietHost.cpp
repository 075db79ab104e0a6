/*
 * Echoes each log line to standard error when the host was built with `LogLines::Echoed`, and
 * discards it otherwise.
 */
#include "QuietHost.h"

#include <cstdio>

namespace patrimonio::bench {

void QuietHost::appendLogLine(const QString& line) {
    if (logLines_ == LogLines::Echoed) std::fprintf(stderr, "log: %s\n", qPrintable(line));
}

}  // namespace patrimonio::bench
