/*
 * Keeps a second attachment named "outro". The first hold starts a transaction that later holds
 * reuse, and release or the destructor ends it, so the rows it changed stay held in between.
 */
#include "OtherClient.h"

#include "TestDatabase.h"
#include "db/ConnectionImpl.h"

namespace patrimonio::test {

OtherClient::OtherClient(const QString& database) : connection_(QStringLiteral("outro")) {
    connection_.Params = Connection::editParams(kServerPrefix + database);
    connection_.Open();
}

OtherClient::~OtherClient() {
    // The transaction is dropped before the attachment it was started on closes.
    held_.reset();
    connection_.Close();
}

void OtherClient::hold(const QByteArray& sql) {
    Firebird::IAttachment* att = ConnectionInside::of(connection_).att();
    if (!held_) held_.emplace(fb::startReadCommitted(att, false));
    fb::guarded([&] {
        fb::Status st;
        fb::Statement statement(att, held_->get(), sql, 3);
        statement->execute(&st, held_->get(), nullptr, nullptr, nullptr, nullptr);
    });
}

void OtherClient::release() {
    held_.reset();
}

}  // namespace patrimonio::test
