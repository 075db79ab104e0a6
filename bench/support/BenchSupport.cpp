/*
 * Reads memory and CPU figures from Linux `/proc` and the POSIX clocks, reads the private server's
 * CPU time through its pid file, and builds synthetic JPEGs. The readers return -1 when a file
 * cannot be opened or the line or field is not there. The photos are deterministic: the same size
 * and seed always give the same bytes.
 */
#include "BenchSupport.h"

#include <malloc.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <algorithm>
#include <ctime>
#include <random>
#include <vector>

#include "BareLoop.h"
#include "photos/JpegRecompressor.h"
#include "photos/PhotoFiles.h"

namespace patrimonio::bench {

namespace {

double clockMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    // Seconds and nanoseconds are folded into one ms value: 2 s and 500000 ns give 2000.5.
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

long procStatusKiB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix(key);
    // A line reads like "VmRSS:   12345 kB": the prefix is cut, the rest trimmed, and the first
    // word, 12345, is the value. A missing key gives -1.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void resetPeak() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets VmHWM to the resident memory now, so trimming first makes
    // the new peak start from the lower figure. If the file cannot be opened, the peak is silently
    // left as it was.
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

double processCpuMs() {
    return clockMs(CLOCK_PROCESS_CPUTIME_ID);
}
double threadCpuMs() {
    return clockMs(CLOCK_THREAD_CPUTIME_ID);
}
double wallMs() {
    return clockMs(CLOCK_MONOTONIC);
}

double serverCpuMs() {
    // The server's root folder as scripts/fb-env.sh chooses it.
    QString root = qEnvironmentVariable("FB_ROOT");
    // With no FB_ROOT set, root uses the folder without a suffix, and any other user uses a folder
    // with their uid appended.
    if (root.isEmpty())
        root = getuid() == 0 ? QStringLiteral("/tmp/importador-fb")
                             : QStringLiteral("/tmp/importador-fb-%1").arg(getuid());
    QFile pidFile(root + QStringLiteral("/server.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) return -1;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pidFile.readAll().trimmed().toInt()));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold spaces, so splitting starts two characters past the
    // last ')'. Index 0 is then the state, and 11 and 12 are utime and stime. Fewer than 13 fields
    // gives -1.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();  // utime + stime
    // Clock ticks become ms: 250 ticks at 100 ticks per second give 2500 ms.
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

QByteArray cameraPhoto(int width, int height, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uint8_t* pixel = rgb.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each channel is a gradient plus noise of ±12, clamped to 0..255. For example, at x =
            // width/2 the first channel's base is about 127.
            const int base[3] = {(x * 255) / width, (y * 255) / height,
                                 ((x + y) * 255) / (width + height)};
            for (int k = 0; k < 3; ++k)
                *pixel++ = static_cast<std::uint8_t>(std::clamp(base[k] + noise(rng), 0, 255));
        }
    }
    return encode(rgb, width, height, {88});
}

QByteArray recompressFile(int quality, const QString& in, const QString& out) {
    QByteArray jpeg = recompressInMemory(quality, readBytes(in.toStdString())).jpeg;
    // The original is the input file itself: only the after file is written.
    savePhotoFiles(in, {}, BeforeFileSave{BeforeFileSave::Outcome::AlreadySaved, in, {}}, out,
                   jpeg);
    return jpeg;
}

}  // namespace patrimonio::bench
