/*
 * Puts connections on a database: connectTo replaces the parameter list only when the database
 * differs and closes the connection on any failure. reopenAsBefore restores the list captured by
 * OpenedAs::of.
 */
#include "runs/Reconnect.h"

#include <QRegularExpression>

namespace patrimonio {

void connectTo(Connection& connection, const QString& database) {
    if (connection.databaseString() != database) {
        connection.Close();
        connection.Params = Connection::editParams(database);
    }
    try {
        connection.Open();
    } catch (...) {
        connection.Close();
        throw;
    }
}

OpenedAs OpenedAs::of(const Connection& connection) {
    // The connection knows its database even when the server was lost under it.
    return {connection.databaseString(), connection.openedParameter(QStringLiteral("USER_NAME")),
            connection.openedParameter(QStringLiteral("PASSWORD")), connection.Params};
}

void reopenAsBefore(Connection& connection, const OpenedAs& before) {
    connection.Params = before.params;
    // Any DATABASE= line, in any case, is rewritten, so the reopen targets the saved database
    // whatever the list held.
    connection.Params.replaceInStrings(
        QRegularExpression(QStringLiteral("^DATABASE=.*$"),
                           QRegularExpression::CaseInsensitiveOption),
        QStringLiteral("DATABASE=") + before.database);
    connection.Open();
}

}  // namespace patrimonio
