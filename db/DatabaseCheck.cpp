/*
 * Reads a database's contents and users through a Connection: row counts per user table, the
 * differences between two such readings, and the other attachments in the monitoring tables.
 * DatabaseCheck owns a connection that its constructor opens from a four-line parameter list and
 * its destructor closes. The free functions take any connection and work through its one-column
 * and scalar readers, which connect first when needed.
 */
#include "db/DatabaseCheck.h"

#include <QFile>

#include "core/Text.h"

namespace patrimonio {

QMap<QString, qint64> tableRowCounts(Connection& connection) {
    QMap<QString, qint64> counts;
    // Only user tables count: those with a system flag of zero or NULL, no view definition and no
    // external file.
    const QByteArrayList tables = connection.column(
        QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE "
                       "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL AND "
                       "RDB$EXTERNAL_FILE IS NULL ORDER BY 1"));
    for (const QByteArray& name : tables) {
        const QString table = fromWin1252(name).trimmed();
        QString quoted = table;
        // Doubling each double quote keeps the name a valid quoted identifier: A"B becomes A""B.
        quoted.replace(u'"', QStringLiteral("\"\""));
        counts.insert(table,
                      connection.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(quoted)));
    }
    return counts;
}

QStringList rowCountDifferences(const QMap<QString, qint64>& before,
                                const QMap<QString, qint64>& after, const QString& beforeWord,
                                const QString& afterWord) {
    QStringList differ;
    // The union of both key sets: the tables read before in key order, then those that appear only
    // after.
    QStringList tables = before.keys();
    for (const QString& table : after.keys()) {
        if (!before.contains(table)) tables << table;
    }
    for (const QString& table : tables) {
        // -1 marks a table missing on that side: 5 before and none after, with the words antes and
        // depois, gives "T: 5 antes, sem a tabela depois".
        const qint64 a = before.value(table, -1);
        const qint64 b = after.value(table, -1);
        if (a == b) continue;
        const auto count = [](qint64 n) {
            return n < 0 ? QStringLiteral("sem a tabela") : QString::number(n);
        };
        differ << QStringLiteral("%1: %2 %3, %4 %5")
                      .arg(table, count(a), beforeWord, count(b), afterWord);
    }
    return differ;
}

namespace {

// One attachment per row, its columns in one text (the connection's one-column reader),
// separated by a byte no name holds.
const QString kAttachmentRow = QStringLiteral(
    "SELECT TRIM(A.MON$USER) || ASCII_CHAR(1) || COALESCE(A.MON$REMOTE_PROCESS, '') || "
    "ASCII_CHAR(1) || CAST(A.MON$TIMESTAMP AS VARCHAR(30)) FROM MON$ATTACHMENTS A ");

QList<OtherAttachment> attachmentsOf(Connection& connection, const QString& rest) {
    QList<OtherAttachment> found;
    for (const QByteArray& row : connection.column(kAttachmentRow + rest)) {
        // A row that does not split into exactly three parts is skipped.
        const QByteArrayList parts = row.split('\x01');
        if (parts.size() != 3) continue;
        OtherAttachment a;
        // The monitoring tables' text is UTF-8; the program's name is a file name.
        a.user = QString::fromUtf8(parts[0]);
        a.program = QFile::decodeName(parts[1]);
        // Only the first 19 characters, date and time to the second, are parsed; a stamp that does
        // not fit gives an invalid time, shown as hora desconhecida.
        a.since = QDateTime::fromString(QString::fromLatin1(parts[2].left(19)),
                                        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        found << a;
    }
    return found;
}

}  // namespace

QString describeAttachment(const OtherAttachment& a) {
    return QStringLiteral("usuário %1, programa %2, desde %3")
        .arg(a.user.isEmpty() ? QStringLiteral("desconhecido") : a.user,
             a.program.isEmpty() ? QStringLiteral("desconhecido") : a.program,
             a.since.isValid() ? a.since.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                               : QStringLiteral("hora desconhecida"));
}

QList<OtherAttachment> otherAttachments(Connection& connection) {
    // Leaves out this connection's own attachment and the engine's system attachments, oldest
    // first.
    return attachmentsOf(connection, QStringLiteral("WHERE A.MON$ATTACHMENT_ID <> "
                                                    "CURRENT_CONNECTION AND A.MON$SYSTEM_FLAG = 0 "
                                                    "ORDER BY A.MON$TIMESTAMP"));
}

std::optional<OtherAttachment> attachmentOfTransaction(Connection& connection,
                                                       long long transaction) {
    const QList<OtherAttachment> found = attachmentsOf(
        connection, QStringLiteral("JOIN MON$TRANSACTIONS T ON T.MON$ATTACHMENT_ID = "
                                   "A.MON$ATTACHMENT_ID WHERE T.MON$TRANSACTION_ID = %1")
                        .arg(transaction));
    // No attachment when the monitoring tables hold no such transaction; otherwise the first
    // match.
    if (found.isEmpty()) return std::nullopt;
    return found.constFirst();
}

DatabaseCheck::DatabaseCheck(const QString& databaseString, const QString& user,
                             const QString& password)
    : connection_(QStringLiteral("Conferencia")) {
    connection_.Params = {QStringLiteral("DATABASE=") + databaseString,
                          QStringLiteral("SQLDialect=3"), QStringLiteral("USER_NAME=") + user,
                          QStringLiteral("PASSWORD=") + password};
    connection_.Open();
}

DatabaseCheck::~DatabaseCheck() {
    // Close raises nothing, so the destructor cannot throw.
    connection_.Close();
}

int DatabaseCheck::otherAttachments() {
    return static_cast<int>(patrimonio::otherAttachments(connection_).size());
}

QString DatabaseCheck::fileName() {
    // The name comes as the bytes of the engine's file system, not as text of the database.
    const QByteArrayList name =
        connection_.column(QStringLiteral("SELECT MON$DATABASE_NAME FROM MON$DATABASE"));
    // No row gives an empty name; the blanks around the bytes are trimmed before decoding.
    return name.isEmpty() ? QString() : QFile::decodeName(name.constFirst().trimmed());
}

void DatabaseCheck::dropDatabase() {
    connection_.dropDatabase();
}

}  // namespace patrimonio
