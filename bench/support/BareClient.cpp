/*
 * Opens Firebird attachments and transactions through the client's OO API alone, with every call
 * sharing one status object held in a throwing wrapper. The constructor takes the master interface
 * and a status from it, and the destructor disposes that status, so `st()` must not be used after
 * the client is gone. `attach` builds a parameter buffer for SYSDBA, `begin` starts a
 * read-committed transaction, and `slotsOf` finds where each column of a message lies.
 */
#include "BareClient.h"

#include "TestDatabase.h"
#include "db/LoopbackWire.h"
#include "db/ServiceManager.h"

using namespace Firebird;

namespace patrimonio::bench {

BareClient::BareClient()
    : master_(fb_get_master_interface()), status_(master_->getStatus()), st_(status_) {}

BareClient::~BareClient() {
    status_->dispose();
}

IAttachment* BareClient::attach(const QString& database) {
    // The builder and the dispatcher are freed on the throwing path and on the normal path alike,
    // so neither is leaked when the attach fails.
    IXpbBuilder* dpb =
        master_->getUtilInterface()->getXpbBuilder(&st_, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st_, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st_, isc_dpb_password, test::kPassword.toUtf8().constData());
    // The same wire as the program's own connections: unencrypted to this machine.
    const QString server = ServerDatabase::of(database).server;
    // Only a named server on this machine gets the config entry; a bare path for the embedded
    // engine has an empty server and gets none.
    if (!server.isEmpty() && loopbackWire::isLoopback(server))
        dpb->insertString(&st_, isc_dpb_config, loopbackWire::kUnencrypted);
    const QByteArray name = database.toUtf8();
    IProvider* provider = master_->getDispatcher();
    IAttachment* attachment = nullptr;
    try {
        attachment = provider->attachDatabase(&st_, name.constData(), dpb->getBufferLength(&st_),
                                              dpb->getBuffer(&st_));
    } catch (...) {
        dpb->dispose();
        provider->release();
        throw;
    }
    dpb->dispose();
    provider->release();
    return attachment;
}

ITransaction* BareClient::begin(IAttachment* attachment, Access access) {
    // Record version with wait reads the last committed version of a row and waits on locks; only
    // the last byte differs between read-only and read-write.
    const unsigned char tpb[] = {
        isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait,
        static_cast<unsigned char>(access == Access::ReadOnly ? isc_tpb_read : isc_tpb_write)};
    return attachment->startTransaction(&st_, sizeof tpb, tpb);
}

std::vector<Slot> slotsOf(IMessageMetadata* meta, ThrowStatusWrapper& st) {
    std::vector<Slot> found(meta->getCount(&st));
    for (unsigned i = 0; i < found.size(); ++i) {
        // The low bit of the type only marks a nullable column, so it is cleared to let a nullable
        // VARCHAR match SQL_VARYING too.
        const unsigned type = meta->getType(&st, i) & ~1u;
        // A VARYING value starts with a two-byte length, so a column whose getLength is 60 takes
        // 62 bytes in the message.
        found[i] = {meta->getOffset(&st, i), meta->getNullOffset(&st, i),
                    meta->getLength(&st, i) + (type == SQL_VARYING ? 2u : 0u)};
    }
    return found;
}

}  // namespace patrimonio::bench
