#pragma once
// A connection put on a database: the connect a database field asks for, and the way back to
// the very database a connection was on once a job (a compaction, a restore) made it let go.

#include <QString>
#include <QStringList>

#include "db/Connection.h"

namespace patrimonio {

// Puts the connection on the database and opens it: kept when already open on it, a lost one
// goes back to that same database, one on another database is closed first. Whatever fails
// leaves it closed, and is raised.
void connectTo(Connection& connection, const QString& database);

// What a connection was opened with, taken before it lets go of its database.
struct OpenedAs {
    QString database;  // empty when it was on none
    QString user;
    QString password;
    QStringList params;
    static OpenedAs of(const Connection& connection);
};

// Back to the very database it was on, with the list it had then. Raises DatabaseError.
void reopenAsBefore(Connection& connection, const OpenedAs& before);

}  // namespace patrimonio
