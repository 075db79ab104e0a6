#pragma once
// A scratch copy of a database, for a run that must leave the database as it is: the server's
// own backup of it restored into a new file beside it, under a name of the kind "simulacao"
// (db/RebuildBeside.h names them all the same way), so that a copy a killed run left is known
// by its name and removed at the next start. The copy goes beside the database because the
// server already writes there (it writes the database itself), and the room it takes is on the
// disk the run would fill anyway.

#include <QString>
#include <QStringList>

namespace patrimonio {

class ScratchCopy {
public:
    // The kind in the scratch files' names: "destino.simulacao-1a2b3c4d.fdb".
    static const QString kKind;

    // Removes the scratch files a killed run left beside the database `databaseString` names
    // (its file as the server opened it). Returns the files removed. Raises DatabaseError when
    // the database cannot be opened.
    static QStringList removeLeftovers(const QString& databaseString, const QString& user,
                                       const QString& password);

    // The room a copy of the database takes on its disk at most while it is made: the backup
    // and the restored file, each at most the size of the database file.
    static qint64 roomNeeded(qint64 databaseBytes) { return 2 * databaseBytes; }

    // Makes the copy. Raises AppError, before anything is written, when the database is not on
    // this computer or its disk has not the room the copy needs; AppError or DatabaseError
    // when the server cannot make it (nothing is left behind then).
    ScratchCopy(const QString& databaseString, const QString& user, const QString& password);
    // The copy goes, through its engine when this process may not remove it.
    ~ScratchCopy();
    ScratchCopy(const ScratchCopy&) = delete;
    ScratchCopy& operator=(const ScratchCopy&) = delete;

    // The copy, as its server opens it.
    QString databaseString() const { return prefix_ + file_; }
    const QString& file() const { return file_; }
    // The database's file, as its server opened it.
    const QString& original() const { return original_; }

private:
    void remove() const;

    QString prefix_;  // "127.0.0.1/3052:"
    QString user_;
    QString password_;
    QString original_;
    QString file_;    // the scratch database
    QString backup_;  // the backup it is restored from, while it is
};

}  // namespace patrimonio
