#include "runs/UnfinishedRestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

#include "core/WholeFile.h"
#include "db/DatabaseRestore.h"
#include "db/ServiceManager.h"

namespace patrimonio {

namespace {

const QString kNoteSuffix = QStringLiteral(".txt");
const QString kNoteWord = QStringLiteral(".restauracao-");
const QString kLockSuffix = QStringLiteral(".lock");

// The note's lines, "name=value", written and read only here.
QByteArray noteText(const RestoreUnderWay& r) {
    const QStringList lines{
        QStringLiteral("banco=") + r.database, QStringLiteral("copia_antes=") + r.copyBefore,
        QStringLiteral("copia_agora=") + r.copyNow, QStringLiteral("comando=") + r.command,
        QStringLiteral("inicio=") + r.started.toString(Qt::ISODate)};
    return lines.join(u'\n').toUtf8() + '\n';
}

RestoreUnderWay readNote(const QString& path) {
    QFile file(path);
    QHash<QString, QString> values;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            const qsizetype eq = text.indexOf(u'=');
            if (eq > 0) values.insert(text.left(eq), text.mid(eq + 1));
        }
    }
    return {values.value(QStringLiteral("banco")), values.value(QStringLiteral("copia_antes")),
            values.value(QStringLiteral("copia_agora")), values.value(QStringLiteral("comando")),
            QDateTime::fromString(values.value(QStringLiteral("inicio")), Qt::ISODate)};
}

// One database, however its local path is spelled.
bool sameDatabase(const QString& a, const QString& b) {
    if (a == b) return true;
    const ServerDatabase x = ServerDatabase::of(a), y = ServerDatabase::of(b);
    if (x.server != y.server || !x.onThisMachine()) return false;
    const QString fileX = QFileInfo(x.database).canonicalFilePath();
    return !fileX.isEmpty() && fileX == QFileInfo(y.database).canonicalFilePath();
}

// The way back that wrote the note at `notePath` is not running any more: its lock is free, or
// was held by a process that is gone. The lock is taken and released at once.
bool noLongerRunning(const QString& notePath) {
    QLockFile lock(notePath + kLockSuffix);
    // Only a process that is gone makes the lock stale, however long a way back takes.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) return false;
    lock.unlock();
    return true;
}

QString unfinishedText(const RestoreUnderWay& r, const QStringList& removed) {
    QString halfMade;
    if (!removed.isEmpty()) {
        QStringList names;
        for (const QString& f : removed) names << QDir::toNativeSeparators(f);
        halfMade = QStringLiteral(
                       " O arquivo pela metade que ela deixou ao lado do banco foi "
                       "removido: %1.")
                       .arg(names.join(QStringLiteral(", ")));
    }
    return QStringLiteral(
               "Atenção: a restauração deste banco começada em %1 não terminou (o programa foi "
               "interrompido no meio dela). O banco pode ter ficado como a importação o deixou ou "
               "já restaurado: confira-o antes de usá-lo. As duas cópias continuam guardadas: %2 "
               "(como estava antes da importação) e %3 (como estava quando a restauração "
               "começou); para restaurar à mão num arquivo novo: %4")
               .arg(r.started.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                    QDir::toNativeSeparators(r.copyBefore), QDir::toNativeSeparators(r.copyNow),
                    r.command) +
           halfMade;
}

}  // namespace

RestoreNote::RestoreNote(const QString& folder, const RestoreUnderWay& restore) {
    const QString name =
        QFileInfo(ServerDatabase::of(restore.database).database).completeBaseName();
    path_ = folder + name + kNoteWord + QUuid::createUuid().toString(QUuid::Id128).left(8) +
            kNoteSuffix;
    // Held before the note exists, so that no other window ever sees the note unlocked while
    // this way back runs.
    running_ = std::make_unique<QLockFile>(path_ + kLockSuffix);
    if (!running_->tryLock(0)) running_.reset();
    // A note that cannot be written costs only the word at the next opening.
    if (!writeWholeFile(path_, noteText(restore), Existing::Keep).ok()) path_.clear();
}

RestoreNote::~RestoreNote() {
    if (!path_.isEmpty()) QFile::remove(path_);
    // The lock goes with it (QLockFile removes its file when unlocked).
}

QStringList takeUnfinishedRestores(const QString& folder, const QString& database,
                                   const QString& user, const QString& password) {
    QStringList said;
    const QFileInfoList notes = QDir(folder).entryInfoList({u'*' + kNoteWord + u'*' + kNoteSuffix},
                                                           QDir::Files | QDir::Hidden, QDir::Time);
    for (const QFileInfo& note : notes) {
        const RestoreUnderWay restore = readNote(note.absoluteFilePath());
        if (restore.database.isEmpty() || !sameDatabase(restore.database, database)) continue;
        if (!noLongerRunning(note.absoluteFilePath())) continue;
        said << unfinishedText(restore, removeKilledRestoreLeftovers(database, user, password));
        QFile::remove(note.absoluteFilePath());
        QFile::remove(note.absoluteFilePath() + kLockSuffix);
    }
    return said;
}

}  // namespace patrimonio
