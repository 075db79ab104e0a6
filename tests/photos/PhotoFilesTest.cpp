// The rules for a photo's files on a real file system: whole files or none, originals never
// written over, and a disk with no space left.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "FullFolder.h"
#include "JpegFixtures.h"
#include "QStringPrinter.h"
#include "TestDatabase.h"
#include "core/Errors.h"
#include "photos/JpegRecompressor.h"
#include "photos/PhotoFiles.h"
#include "photos/RecompressionPool.h"

namespace patrimonio {
namespace {

// A file that cannot be opened reads as empty bytes, so a missing file compares equal to
// QByteArray().
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden entries are listed too, so any leftover dot-file would fail the name-list comparisons;
// the list is sorted by name.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Number 1 keeps the name unchanged. Other numbers insert " (n)" before the last dot of the file
// name only: a dot in a folder name is ignored, "foto.tar.gz" splits at ".gz", and a trailing dot
// keeps the number before it.
TEST(PhotoFileNames, NumberedNamesGoBeforeTheExtension) {
    struct Case {
        const char* path;
        int n;
        const char* expected;
    };
    const Case cases[] = {
        {"/f/12__foto.jpg", 1, "/f/12__foto.jpg"},
        {"/f/12__foto.jpg", 2, "/f/12__foto (2).jpg"},
        {"/f/12__foto.jpg", 13, "/f/12__foto (13).jpg"},
        {"/f/12__FOTO001", 2, "/f/12__FOTO001 (2)"},        // no extension: at the end
        {"/f.antes/12__foto", 3, "/f.antes/12__foto (3)"},  // a dot in a folder is not one
        {"/f/12__.jpg", 2, "/f/12__ (2).jpg"},
        {"/f/12__foto.tar.gz", 2, "/f/12__foto.tar (2).gz"},
        {"/f/12__foto.", 2, "/f/12__foto (2)."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numberedFileName(QString::fromUtf8(c.path), c.n), QString::fromUtf8(c.expected));
    }
}

class PhotoFiles : public ::testing::Test {
protected:
    test::TempFolder folder;
    QString at(const QString& name) const { return folder.path(name); }
};

// Each save compares its bytes with the base name and each numbered name. Equal bytes give
// AlreadySaved at that path, and new bytes go to the next free number. The last step finds the
// original under the unnumbered name even after (2) and (3) exist.
TEST_F(PhotoFiles, AnOriginalIsNeverWrittenOver) {
    const QString base = at(QStringLiteral("12__foto.jpg"));
    const QByteArray original("original"), second("segunda geração"), third("terceira");
    struct Step {
        QByteArray bytes;
        BeforeFileSave::Outcome outcome;
        const char* name;
    };
    using O = BeforeFileSave::Outcome;
    const Step steps[] = {
        {original, O::Written, "12__foto.jpg"},
        {original, O::AlreadySaved, "12__foto.jpg"},  // the same photo again: nothing written
        {second, O::Written, "12__foto (2).jpg"},
        {second, O::AlreadySaved, "12__foto (2).jpg"},
        {third, O::Written, "12__foto (3).jpg"},
        {original, O::AlreadySaved, "12__foto.jpg"},
    };
    for (const Step& s : steps) {
        const BeforeFileSave saved = saveBeforeFile(base, s.bytes);
        EXPECT_EQ(saved.outcome, s.outcome) << s.name;
        EXPECT_EQ(saved.path, at(QString::fromUtf8(s.name)));
    }
    // Exactly three files remain after six saves, so AlreadySaved steps write nothing.
    EXPECT_EQ(namesIn(folder.path()),
              (QStringList{"12__foto (2).jpg", "12__foto (3).jpg", "12__foto.jpg"}));
    EXPECT_EQ(bytesOf(base), original);
    EXPECT_EQ(bytesOf(at(QStringLiteral("12__foto (2).jpg"))), second);
    EXPECT_EQ(bytesOf(at(QStringLiteral("12__foto (3).jpg"))), third);
}

// A folder, a link to a missing target and a same-sized file with other bytes each take a name, so
// the first usable one is number 4.
TEST_F(PhotoFiles, WhatHoldsANameIsPassedOver) {
    // A folder, a link to nowhere and a file of the same size but other bytes hold three names.
    const QString base = at(QStringLiteral("7__FOTO"));
    ASSERT_TRUE(QDir().mkpath(base));
    ASSERT_TRUE(QFile::link(at(QStringLiteral("nowhere")), at(QStringLiteral("7__FOTO (2)"))));
    test::writeFile(at(QStringLiteral("7__FOTO (3)")), QByteArray("abcd"));
    const BeforeFileSave saved = saveBeforeFile(base, QByteArray("wxyz"));
    EXPECT_EQ(saved.outcome, BeforeFileSave::Outcome::Written);
    EXPECT_EQ(saved.path, at(QStringLiteral("7__FOTO (4)")));
    EXPECT_EQ(bytesOf(saved.path), QByteArray("wxyz"));
    EXPECT_EQ(bytesOf(at(QStringLiteral("7__FOTO (3)"))), QByteArray("abcd"));
    // Writing did not go through the dangling link, since its target was never created.
    EXPECT_FALSE(QFile::exists(at(QStringLiteral("nowhere"))));
}

TEST_F(PhotoFiles, AWholeFileReplacesOrKeepsAsAsked) {
    const QString path = at(QStringLiteral("1 foto.jpg"));
    test::writeFile(path, QByteArray(5000, 'x'));
    // Keep refuses an existing file and reports Exists, leaving the 5000 bytes untouched; the
    // default mode replaces the file.
    const FileWrite kept = writeWholeFile(path, QByteArray("novo"), Existing::Keep);
    EXPECT_EQ(kept.failure, FileWrite::Failure::Exists);
    EXPECT_EQ(bytesOf(path), QByteArray(5000, 'x'));
    EXPECT_TRUE(writeWholeFile(path, QByteArray("novo")).ok());
    EXPECT_EQ(bytesOf(path), QByteArray("novo"));
    EXPECT_EQ(namesIn(folder.path()), QStringList{"1 foto.jpg"}) << "no temporary file left";

    // The detail text starts with the failing path followed by a colon.
    const FileWrite missing = writeWholeFile(at(QStringLiteral("sem pasta/1.jpg")), "x");
    EXPECT_EQ(missing.failure, FileWrite::Failure::Create);
    EXPECT_TRUE(missing.detail.startsWith(at(QStringLiteral("sem pasta/1.jpg")) + u':'));
}

TEST_F(PhotoFiles, OnAFullDiskNothingIsWrittenAndNothingReplaced) {
    const QString full = at(QStringLiteral("cheio"));
    test::FullFolder disk(full, {{QStringLiteral("1 foto.jpg"), QByteArray("depois antigo")}});
    // The test needs a mounted folder with no free space and is skipped when the platform cannot
    // provide one.
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    const QByteArray photo(20000, 'p');

    // On a full disk the replacement fails as a Write failure and the old after file keeps its
    // bytes.
    const FileWrite replaced = writeWholeFile(full + QStringLiteral("/1 foto.jpg"), photo);
    EXPECT_EQ(replaced.failure, FileWrite::Failure::Write);
    EXPECT_EQ(bytesOf(full + QStringLiteral("/1 foto.jpg")), QByteArray("depois antigo"));

    // Saving the original fails too, and its detail names the file it tried to create.
    const BeforeFileSave saved = saveBeforeFile(full + QStringLiteral("/1__foto.jpg"), photo);
    EXPECT_FALSE(saved.ok());
    EXPECT_TRUE(saved.detail.contains(QStringLiteral("1__foto.jpg"))) << saved.detail.toStdString();
    // Only the file that was already there remains, so a failed write leaves no partial or
    // temporary file.
    EXPECT_EQ(disk.entries(), QStringList{"1 foto.jpg"}) << "no partial or temporary file";
}

TEST_F(PhotoFiles, RecompressionOnAWorkerEqualsTheOneOnTheRunsThread) {
    const QByteArray jpeg = test::makeJpeg({640, 480});
    const QByteArray onTheRunsThread = recompressInMemory(60, jpeg).jpeg;
    const PhotoFilesSaved saved =
        savePhotoFiles(at(QStringLiteral("1__foto.jpg")), jpeg, std::nullopt,
                       at(QStringLiteral("a.jpg")), onTheRunsThread);
    EXPECT_EQ(saved.original.outcome, BeforeFileSave::Outcome::Written);
    EXPECT_EQ(saved.afterFailure, QString());
    EXPECT_EQ(bytesOf(at(QStringLiteral("1__foto.jpg"))), jpeg);
    EXPECT_EQ(bytesOf(at(QStringLiteral("a.jpg"))), onTheRunsThread);
    // The photo is recompressed from memory: no before file need exist.
    RecompressionPool pool(1);
    const RecompressionPool::Ticket ticket = pool.submit(60, jpeg);
    const QByteArray onAWorker = pool.take(ticket).jpeg;
    EXPECT_EQ(onAWorker, onTheRunsThread);
    EXPECT_EQ(namesIn(folder.path()), (QStringList{"1__foto.jpg", "a.jpg"})) << "no other file";
    // Recompressing the same photo again must give identical bytes.
    EXPECT_EQ(recompressInMemory(60, jpeg).jpeg, onTheRunsThread)
        << "the same photo, the same bytes";
}

// Here the original goes outside the full folder and succeeds. Only the after file fails, and its
// message says it could not be written, unlike the could-not-be-created message for a missing
// folder.
TEST_F(PhotoFiles, AnAfterFileOnAFullDiskFailsAndKeepsTheOldOne) {
    const QString full = at(QStringLiteral("cheio"));
    test::FullFolder disk(full, {{QStringLiteral("1 foto.jpg"), QByteArray("depois antigo")}});
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    const QByteArray jpeg = test::makeJpeg({640, 480});
    const PhotoFilesSaved saved =
        savePhotoFiles(at(QStringLiteral("1__foto.jpg")), jpeg, std::nullopt,
                       full + QStringLiteral("/1 foto.jpg"), recompressInMemory(60, jpeg).jpeg);
    EXPECT_TRUE(saved.original.ok());
    EXPECT_TRUE(saved.afterFailure.startsWith(
        QStringLiteral("o arquivo da foto recompactada não pôde ser gravado: ")))
        << saved.afterFailure.toStdString();
    // The old after file keeps its bytes, and the full folder gains no new entry.
    EXPECT_EQ(bytesOf(full + QStringLiteral("/1 foto.jpg")), QByteArray("depois antigo"));
    EXPECT_EQ(disk.entries(), QStringList{"1 foto.jpg"});
}

}  // namespace
}  // namespace patrimonio
