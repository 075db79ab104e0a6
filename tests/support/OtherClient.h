#pragma once
// Another program's connection to a database through the server, as the municipality's own
// system holds one all day. It may change rows and keep the change uncommitted, which holds
// those rows until it lets go.

#include <QString>
#include <optional>

#include "db/Connection.h"
#include "db/FbApi.h"

namespace patrimonio::test {

class OtherClient {
public:
    // Attaches to `database` (a path on the test server). Throws DatabaseError.
    explicit OtherClient(const QString& database);
    ~OtherClient();
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // Runs `sql` in a transaction left open: the rows it changed stay held. Throws DatabaseError.
    void hold(const QByteArray& sql);
    // Undoes what it held; the connection stays.
    void release();

private:
    Connection connection_;
    std::optional<fb::Transaction> held_;
};

}  // namespace patrimonio::test
