#include "db/DatabaseCheck.h"

#include <QFile>

#include "core/Text.h"

namespace patrimonio {

QMap<QString, qint64> tableRowCounts(Connection& connection) {
    QMap<QString, qint64> counts;
    const QByteArrayList tables = connection.column(
        QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE "
                       "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL AND "
                       "RDB$EXTERNAL_FILE IS NULL ORDER BY 1"));
    for (const QByteArray& name : tables) {
        const QString table = fromWin1252(name).trimmed();
        QString quoted = table;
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
    QStringList tables = before.keys();
    for (const QString& table : after.keys()) {
        if (!before.contains(table)) tables << table;
    }
    for (const QString& table : tables) {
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

DatabaseCheck::DatabaseCheck(const QString& databaseString, const QString& user,
                             const QString& password)
    : connection_(QStringLiteral("Conferencia")) {
    connection_.Params = {QStringLiteral("DATABASE=") + databaseString,
                          QStringLiteral("SQLDialect=3"), QStringLiteral("USER_NAME=") + user,
                          QStringLiteral("PASSWORD=") + password};
    connection_.Open();
}

DatabaseCheck::~DatabaseCheck() {
    connection_.Close();
}

int DatabaseCheck::otherAttachments() {
    return static_cast<int>(
        connection_.scalar(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE "
                                          "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                                          "MON$SYSTEM_FLAG = 0")));
}

QString DatabaseCheck::fileName() {
    // The name comes as the bytes of the engine's file system, not as text of the database.
    const QByteArrayList name =
        connection_.column(QStringLiteral("SELECT MON$DATABASE_NAME FROM MON$DATABASE"));
    return name.isEmpty() ? QString() : QFile::decodeName(name.constFirst().trimmed());
}

void DatabaseCheck::dropDatabase() {
    connection_.dropDatabase();
}

}  // namespace patrimonio
