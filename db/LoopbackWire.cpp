/*
 * Tells loopback servers apart and spots a server's refusal of an unencrypted wire.
 */
#include "db/LoopbackWire.h"

#include <firebird/Interface.h>

namespace patrimonio::loopbackWire {

bool isLoopback(const QString& server) {
    // The host precedes the first slash: "LocalHost/3052" gives "localhost".
    const QString host = server.section(u'/', 0, 0).toLower();
    return host == QStringLiteral("127.0.0.1") || host == QStringLiteral("localhost") ||
           host == QStringLiteral("::1");
}

bool refusedUnencrypted(const DatabaseError& error) {
    return error.gdsCode() == isc_wirecrypt_incompatible;
}

}  // namespace patrimonio::loopbackWire
