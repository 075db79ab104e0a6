/*
 * Turns a system error number into text an operator can act on. The table pairs each number it
 * knows with Portuguese words and with the C library's English words. systemReason puts the
 * Portuguese first and strerror's words in parentheses, and fileFault puts the native path in
 * front of that. withSystemReason looks for the English words inside a server's message instead.
 * probableWriteError looks at the folder itself when the failed call left no error number.
 */
#include "core/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace patrimonio {

namespace {

struct Reason {
    int errorNumber;
    const char16_t* text;
    // The system's words as a server or a tool writes them in its own message; the C
    // library's own text on Linux and the BSDs.
    const char* english;
};

// The reasons an operator meets and can act on; any other keeps the system's words alone.
const std::array kReasons{
    Reason{ENOSPC, u"o disco está cheio", "No space left on device"},
#ifdef EDQUOT
    Reason{EDQUOT, u"a cota de disco deste usuário acabou", "Disk quota exceeded"},
#endif
    Reason{EACCES, u"este usuário não tem permissão ali", "Permission denied"},
    Reason{EPERM, u"a operação não é permitida a este usuário", "Operation not permitted"},
    Reason{EROFS, u"o disco só permite leitura", "Read-only file system"},
    Reason{ENOENT, u"o arquivo ou a pasta não existe", "No such file or directory"},
    Reason{EFBIG, u"o arquivo ficou grande demais para este disco", "File too large"},
    Reason{EIO, u"o disco falhou ao ler ou gravar", "Input/output error"},
    Reason{ENOTDIR, u"parte do caminho não é uma pasta", "Not a directory"},
    Reason{EISDIR, u"o caminho é uma pasta, não um arquivo", "Is a directory"},
    Reason{ENAMETOOLONG, u"o nome do arquivo é longo demais", "File name too long"},
};

// Linear search of kReasons. It gives nullptr for a number the table does not hold, and
// systemReason then returns the system's words alone.
const Reason* reasonOf(int errorNumber) {
    for (const Reason& r : kReasons)
        if (r.errorNumber == errorNumber) return &r;
    return nullptr;
}

QString systemWords(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

}  // namespace

int lastSystemError() {
    return errno;
}

QString systemReason(int errorNumber) {
    if (errorNumber == 0) return {};
    const QString words = systemWords(errorNumber);
    const Reason* r = reasonOf(errorNumber);
    if (!r) return words;
    // For ENOSPC this gives "o disco está cheio (...)", with whatever strerror says in the
    // process's locale inside the parentheses.
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf16(r->text), words);
}

QString systemReasonOr(int errorNumber, const QString& qtWords) {
    return errorNumber != 0 ? systemReason(errorNumber) : qtWords;
}

QString fileFault(const QString& path, int errorNumber) {
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), systemReason(errorNumber));
}

bool isOutOfRoom(int errorNumber) {
#ifdef EDQUOT
    if (errorNumber == EDQUOT) return true;
#endif
    return errorNumber == ENOSPC;
}

// A directory path is checked as itself; a file path is checked through its folder. The checks run
// in order: a failed statvfs reports ENOENT only when the folder is missing, and 0 for any other
// failure. Then comes the read-only flag, then free space, then access(W_OK). So a disk that is
// both read-only and full reports EROFS. On Windows nothing is checked and the result is always 0.
int probableWriteError(const QString& path) {
#ifndef _WIN32
    const QFileInfo file(path);
    const QString folder = file.isDir() ? file.absoluteFilePath() : file.absolutePath();
    const QByteArray where = QFile::encodeName(folder);
    struct statvfs disk = {};
    if (::statvfs(where.constData(), &disk) != 0) return errno == ENOENT ? ENOENT : 0;
    if ((disk.f_flag & ST_RDONLY) != 0) return EROFS;
    // Less than a page left is a full disk: no write of any size goes through.
    if (static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < 4096ULL) return ENOSPC;
    if (::access(where.constData(), W_OK) != 0) return errno;
#else
    Q_UNUSED(path);
#endif
    return 0;
}

QString withSystemReason(const QString& serverMessage) {
    // The first entry whose English words appear, in any case, wins, so kReasons' order settles a
    // message holding two. A message already carrying that Portuguese text comes back unchanged,
    // so wrapping twice adds nothing.
    for (const Reason& r : kReasons) {
        if (!serverMessage.contains(QLatin1String(r.english), Qt::CaseInsensitive)) continue;
        // Told already, by this table.
        if (serverMessage.contains(QString::fromUtf16(r.text))) return serverMessage;
        return QStringLiteral("%1 (%2)").arg(QString::fromUtf16(r.text), serverMessage.trimmed());
    }
    return serverMessage;
}

}  // namespace patrimonio
