// Files that cannot be written, as an operator's disk refuses them: full, read-only, a folder
// gone, a file larger than allowed, a folder of another user. Each failure names its file and
// says the cause in Portuguese with the system's words, and leaves nothing behind: the earlier
// file stays whole and no temporary file remains.

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <functional>
#include <iostream>

#include "FullFolder.h"
#include "QStringPrinter.h"
#include "core/SystemErrorText.h"
#include "core/WholeFile.h"

namespace patrimonio {
namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList namesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("enchimento"));
    return names;
}

// Runs `write` with this thread's file rights those of an ordinary user (nobody), when the
// test runs as root: root writes everywhere and would never meet the refusal.
template <typename F>
auto asOrdinaryUser(F write) {
    if (::geteuid() != 0) return write();
    ::setfsuid(65534);
    auto result = write();
    ::setfsuid(0);
    return result;
}

TEST(SystemErrorText, EachWriteFaultNamesItsFileAndItsCauseAndLeavesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray earlier("antes");
    const QByteArray photo(20000, 'p');
    const struct Case {
        const char* label;
        const char* folder;
        int errorNumber;
        const char* words;  // the Portuguese reason
        // Makes the folder refuse; returns why it cannot (the test is then skipped for it).
        std::function<QString(const QString& folder, std::unique_ptr<test::FullFolder>& disk)>
            prepare;
        std::function<FileWrite(const QString& path)> write;
    } cases[] = {
        {"disco cheio", "cheio", ENOSPC, "o disco está cheio",
         [&](const QString& f, std::unique_ptr<test::FullFolder>& disk) {
             disk = std::make_unique<test::FullFolder>(
                 f, QMap<QString, QByteArray>{{QStringLiteral("foto.jpg"), earlier}});
             return disk->mounted() ? QString() : disk->whyNot();
         },
         [&](const QString& p) { return writeWholeFile(p, photo); }},
        {"só leitura", "leitura", EROFS, "o disco só permite leitura",
         [&](const QString& f, std::unique_ptr<test::FullFolder>& disk) {
             disk = std::make_unique<test::FullFolder>(
                 f, QMap<QString, QByteArray>{{QStringLiteral("foto.jpg"), earlier}}, 1, 512);
             if (!disk->mounted()) return disk->whyNot();
             const QByteArray where = QFile::encodeName(f);
             if (::mount(nullptr, where.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                 return QStringLiteral("remount read-only refused");
             return QString();
         },
         [&](const QString& p) { return writeWholeFile(p, photo); }},
        {"pasta que não existe", "sumiu", ENOENT, "o arquivo ou a pasta não existe",
         [&](const QString& f, std::unique_ptr<test::FullFolder>&) {
             QDir(f).removeRecursively();
             return QString();
         },
         [&](const QString& p) { return writeWholeFile(p, photo); }},
        {"arquivo grande demais", "limite", EFBIG, "o arquivo ficou grande demais",
         [&](const QString& f, std::unique_ptr<test::FullFolder>&) {
             QDir().mkpath(f);
             QFile file(f + QStringLiteral("/foto.jpg"));
             if (!file.open(QIODevice::WriteOnly) || file.write(earlier) != earlier.size())
                 return QStringLiteral("cannot write the earlier file");
             return QString();
         },
         [&](const QString& p) {
             // The process may write no file larger than 8 KB; the signal that would end it is
             // ignored, so the write fails instead.
             rlimit before = {};
             ::getrlimit(RLIMIT_FSIZE, &before);
             const auto old = std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = before;
             small.rlim_cur = 8192;
             ::setrlimit(RLIMIT_FSIZE, &small);
             const FileWrite written = writeWholeFile(p, photo);
             ::setrlimit(RLIMIT_FSIZE, &before);
             std::signal(SIGXFSZ, old);
             return written;
         }},
        {"sem permissão, como usuário comum", "alheia", EACCES, "este usuário não tem permissão",
         [&](const QString& f, std::unique_ptr<test::FullFolder>&) {
             QDir().mkpath(f);
             QFile file(f + QStringLiteral("/foto.jpg"));
             if (!file.open(QIODevice::WriteOnly) || file.write(earlier) != earlier.size())
                 return QStringLiteral("cannot write the earlier file");
             file.close();
             // Root's folder, or one this user may only read.
             ::chmod(QFile::encodeName(f).constData(), ::geteuid() == 0 ? 0755 : 0555);
             return QString();
         },
         [&](const QString& p) {
             return asOrdinaryUser([&] { return writeWholeFile(p, photo); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString folder = dir.filePath(QString::fromUtf8(c.folder));
        const QString path = folder + QStringLiteral("/foto.jpg");
        std::unique_ptr<test::FullFolder> disk;
        QDir().mkpath(folder);
        if (const QString why = c.prepare(folder, disk); !why.isEmpty()) {
            std::cout << "  " << c.label << ": skipped, " << why.toStdString() << '\n';
            continue;
        }
        const FileWrite written = c.write(path);
        ::chmod(QFile::encodeName(folder).constData(), 0755);

        EXPECT_FALSE(written.ok());
        EXPECT_EQ(written.systemError, c.errorNumber);
        EXPECT_TRUE(written.reason.startsWith(QString::fromUtf8(c.words)))
            << written.reason.toStdString();
        // The system's own words stay, in parentheses, for the technician.
        EXPECT_TRUE(written.reason.endsWith(u')')) << written.reason.toStdString();
        EXPECT_FALSE(written.reason.contains(QStringLiteral("Unknown error")));
        EXPECT_EQ(written.detail,
                  QDir::toNativeSeparators(path) + QStringLiteral(": ") + written.reason);
        EXPECT_EQ(written.outOfRoom(), c.errorNumber == ENOSPC);
        // Nothing lost, nothing left: the earlier file whole, no temporary file.
        if (QFile::exists(folder)) {
            EXPECT_EQ(bytesOf(path), earlier);
            EXPECT_EQ(namesIn(folder), QStringList{QStringLiteral("foto.jpg")});
        }
        std::cout << "  " << c.label << " | " << written.detail.toStdString() << '\n';
    }
}

TEST(SystemErrorText, TheServersWordsForADiskAreToldInPortugueseAndKept) {
    const struct {
        const char* message;
        const char* told;
    } cases[] = {
        {"/dados/Bancos_Antes/destino.fbk: No space left on device",
         "o disco está cheio (/dados/Bancos_Antes/destino.fbk: No space left on device)"},
        {"I/O error during \"write\" operation for file \"/dados/destino.fdb\"\n"
         "-Error while trying to write to file\n-No space left on device",
         "o disco está cheio (I/O error during \"write\" operation for file "
         "\"/dados/destino.fdb\"\n-Error while trying to write to file\n-No space left on "
         "device)"},
        {"cannot open backup file /x.fbk: Permission denied",
         "este usuário não tem permissão ali (cannot open backup file /x.fbk: Permission "
         "denied)"},
        // Told already, or nothing the table knows: as it is.
        {"/x.fbk: o disco está cheio (No space left on device)",
         "/x.fbk: o disco está cheio (No space left on device)"},
        {"violation of PRIMARY or UNIQUE KEY constraint",
         "violation of PRIMARY or UNIQUE KEY constraint"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withSystemReason(QString::fromUtf8(c.message)), QString::fromUtf8(c.told));
    }
    // A reason outside the table keeps the system's words alone; none says nothing.
    EXPECT_EQ(systemReason(EBUSY), QString::fromLocal8Bit(std::strerror(EBUSY)));
    EXPECT_EQ(systemReason(0), QString());
}

}  // namespace
}  // namespace patrimonio
