#include "db/DatabaseIdentity.h"

#include <QFileInfo>
#include <QUuid>
#include <filesystem>
#include <system_error>

#include "core/Text.h"
#include "db/Connection.h"
#include "db/ServiceManager.h"

namespace patrimonio {

namespace {

const QString kMark = QStringLiteral("IMPORTADOR_MESMO_BANCO");

// The same file on this machine, however it is named (links included).
bool sameLocalFile(const QString& a, const QString& b) {
    if (!QFileInfo::exists(a) || !QFileInfo::exists(b)) return false;
    std::error_code error;
    const bool same = std::filesystem::equivalent(std::filesystem::path(a.toStdU16String()),
                                                  std::filesystem::path(b.toStdU16String()), error);
    return !error && same;
}

}  // namespace

QString serverDatabaseName(Connection& connection) {
    const QByteArrayList name =
        connection.column(QStringLiteral("SELECT MON$DATABASE_NAME FROM MON$DATABASE"));
    return name.isEmpty() ? QString() : fromWin1252(name.constFirst()).trimmed();
}

bool sameDatabase(Connection& a, Connection& b) {
    const QString nameA = serverDatabaseName(a);
    const QString nameB = serverDatabaseName(b);
    if (!nameA.isEmpty() && nameA == nameB) return true;
    if (sameLocalFile(nameA, nameB) ||
        sameLocalFile(ServerDatabase::of(a.databaseString()).database,
                      ServerDatabase::of(b.databaseString()).database)) {
        return true;
    }
    // The monitoring tables show the attachments of their own database only: a mark set on
    // a's attachment is seen from b exactly when both are on one database.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    a.scalar(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', '%1', '%2') FROM "
                            "RDB$DATABASE")
                 .arg(kMark, token));
    const std::int64_t seen = b.scalar(
        QStringLiteral("SELECT COUNT(*) FROM MON$CONTEXT_VARIABLES WHERE MON$VARIABLE_NAME = "
                       "'%1' AND MON$VARIABLE_VALUE = '%2'")
            .arg(kMark, token));
    a.scalar(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', '%1', NULL) FROM "
                            "RDB$DATABASE")
                 .arg(kMark));
    return seen > 0;
}

}  // namespace patrimonio
