/*
 * Database file size in bytes: the engine's page count times its page size.
 */
#include "db/DatabaseSize.h"

#include "db/Connection.h"

namespace patrimonio {

std::int64_t databaseFileBytes(Connection& connection) {
    return connection.scalar(
        QStringLiteral("SELECT CAST(MON$PAGES AS BIGINT) * MON$PAGE_SIZE FROM MON$DATABASE"));
}

}  // namespace patrimonio
