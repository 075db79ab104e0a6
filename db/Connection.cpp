#include "db/Connection.h"

#include <QScopeGuard>
#include <cstring>

#include "core/Text.h"
#include "db/ConnectionImpl.h"
#include "db/LoopbackWire.h"
#include "db/ServerCredentials.h"

namespace patrimonio {

using namespace Firebird;

namespace {

// The value of the first NAME=value line whose name matches, ignoring case.
QString param(const QStringList& params, const QString& name, const QString& fallback = {}) {
    for (const QString& line : params) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        if (line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return fallback;
}

// A database string without a "host:" or "host/port:" in front names a file that this process
// opens itself through the embedded engine. A drive letter ("C:") is part of a path.
bool isBarePath(const QString& database) {
    const qsizetype colon = database.indexOf(u':');
    if (colon < 0) return true;
    if (colon == 1 && database.at(0).isLetter()) return true;
    const QString head = database.left(colon);
    return head.startsWith(u'/') || head.startsWith(u'\\') || head.startsWith(u'.');
}

// The engine of this process cannot open a file that a server holds: the lock of the file is
// refused with an I/O error naming the "lock" operation.
bool heldByAServer(const DatabaseError& e) {
    return e.gdsCode() == isc_io_error && e.message().contains(QStringLiteral("\"lock\""));
}

DatabaseError heldByAServerError(const QString& database, const DatabaseError& e) {
    return DatabaseError(
        QStringLiteral("O banco \"%1\" está em uso por um servidor Firebird. O tratamento das "
                       "imagens abre o arquivo diretamente e só consegue quando nenhum programa "
                       "está conectado a ele pelo servidor: feche essas conexões e tente de "
                       "novo.\n%2")
            .arg(database, e.message()),
        e.sqlState(), e.gdsCode());
}

// One attempt; `config`, when not null, is the client's configuration for this attachment.
void attachWith(Connection::Impl& impl, const QString& database, const QByteArray& user,
                const QByteArray& password, unsigned dialect, const char* config) {
    fb::Status st;
    fb::guarded([&] {
        IXpbBuilder* dpb = fb::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        const auto disposeDpb = qScopeGuard([dpb] { dpb->dispose(); });
        dpb->insertInt(&st, isc_dpb_utf8_filename, 1);
        if (!user.isEmpty()) dpb->insertString(&st, isc_dpb_user_name, user.constData());
        if (!password.isEmpty()) dpb->insertString(&st, isc_dpb_password, password.constData());
        dpb->insertInt(&st, isc_dpb_sql_dialect, static_cast<int>(dialect ? dialect : 3));
        if (config) dpb->insertString(&st, isc_dpb_config, config);
        fb::Ref<IProvider> provider(fb::master()->getDispatcher());
        const QByteArray path = database.toUtf8();
        IAttachment* made = provider->attachDatabase(
            &st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        std::lock_guard guard(impl.attachmentGuard);
        impl.attachment.reset(made);
    });
}

// The query's first `wanted` rows (every row when negative), each column converted by the server
// to `type` (SQL_INT64 or SQL_VARYING), handed to `take` with the message and its layout, in a
// read-only transaction of its own.
template <class Take>
void readRows(Connection::Impl& c, const QString& sql, unsigned type, int wanted, Take&& take) {
    c.guarded([&] {
        fb::Status st;
        fb::Transaction tra = c.begin(true);
        fb::Statement stmt(c.att(), tra.get(), toWin1252(sql), c.dialect);
        fb::Ref<IMessageMetadata> described(stmt->getOutputMetadata(&st));
        fb::Ref<IMetadataBuilder> builder(described->getBuilder(&st));
        const unsigned columns = described->getCount(&st);
        for (unsigned i = 0; i < columns; ++i) {
            builder->setType(&st, i, type + 1);
            if (type == SQL_INT64) {
                builder->setLength(&st, i, sizeof(std::int64_t));
                builder->setScale(&st, i, 0);
            } else if (const unsigned was = described->getType(&st, i) & ~1u;
                       was != SQL_TEXT && was != SQL_VARYING) {
                // A number or a date asked as text: room for its longest spelling.
                builder->setLength(&st, i, 64);
            }
        }
        fb::Ref<IMessageMetadata> out(builder->getMetadata(&st));
        std::vector<unsigned char> row(out->getMessageLength(&st));
        fb::Ref<IResultSet> rs(stmt->openCursor(&st, tra.get(), nullptr, nullptr, out.get(), 0));
        for (int n = 0;
             (wanted < 0 || n < wanted) && rs->fetchNext(&st, row.data()) == IStatus::RESULT_OK;
             ++n) {
            take(row.data(), out.get(), columns);
        }
        rs->close(&st);
        rs.release();
        stmt.free(&st);
        tra.commit();
    });
}

bool isNullAt(const unsigned char* row, IMessageMetadata* out, unsigned i) {
    fb::Status st;
    short flag;
    std::memcpy(&flag, row + out->getNullOffset(&st, i), sizeof flag);
    return flag != 0;
}

void attach(Connection::Impl& impl, const QString& database, const QByteArray& user,
            const QByteArray& password, unsigned dialect) {
    // A bare path must reach the file itself; never let the client fall back to a server.
    if (isBarePath(database))
        return attachWith(impl, database, user, password, dialect, "Providers=Engine12");
    loopbackWire::attach(database.left(database.indexOf(u':')), [&](const char* config) {
        attachWith(impl, database, user, password, dialect, config);
    });
}

}  // namespace

void Connection::Impl::detach() {
    std::lock_guard guard(attachmentGuard);
    if (!attachment) return;
    IStatus* st = fb::master()->getStatus();
    CheckStatusWrapper w(st);
    attachment->detach(&w);
    if (w.getState() & IStatus::STATE_ERRORS) {
        attachment.reset();
    } else {
        attachment.release();
    }
    st->dispose();
}

Connection::Connection(const QString& name) : name_(name), impl_(std::make_unique<Impl>()) {
    Params = initialParams();
}

Connection::~Connection() {
    impl_->detach();
}

QStringList Connection::initialParams() {
    return {QStringLiteral("DriverName=Firebird"),
            QStringLiteral("Database=database.fdb"),
            QStringLiteral("RoleName=RoleName"),
            QStringLiteral("User_Name=sysdba"),
            QStringLiteral("Password=") + kBuiltInPassword,
            QStringLiteral("ServerCharSet="),
            QStringLiteral("SQLDialect=3"),
            QStringLiteral("ErrorResourceFile="),
            QStringLiteral("LocaleCode=0000"),
            QStringLiteral("BlobSize=-1"),
            QStringLiteral("CommitRetain=False"),
            QStringLiteral("WaitOnLocks=True"),
            QStringLiteral("IsolationLevel=ReadCommitted"),
            QStringLiteral("Trim Char=False")};
}

QStringList Connection::editParams(const QString& database) {
    // The package's server has a password of its own; a file this user may not read gives the
    // built-in one, which that server refuses, and the red field then says why.
    const ServerCredentials credentials = credentialsFor(database);
    return {QStringLiteral("DATABASE=") + database,
            QStringLiteral("SQLDialect=3"),
            QStringLiteral("USER_NAME=") + credentials.user,
            QStringLiteral("PASSWORD=") + credentials.password,
            QStringLiteral("COMMITRETAIN=False"),
            QStringLiteral("RoleName=RoleName")};
}

bool Connection::Connected() const {
    return impl_->attachment && !impl_->lost;
}

QString Connection::databaseString() const {
    return impl_->database;
}

void Connection::Open() {
    if (Connected()) return;
    // After a loss the connection goes back to its own database, never to whatever path the
    // list names by now.
    const QStringList params = impl_->lost ? openedWith_ : Params;
    if (impl_->lost) {
        // What the lost attachment left behind is released before connecting anew.
        impl_->detach();
        impl_->lost = false;
    }
    const QString database = param(params, QStringLiteral("DATABASE"));
    const QByteArray user = param(params, QStringLiteral("USER_NAME")).toUtf8();
    const QByteArray password = param(params, QStringLiteral("PASSWORD")).toUtf8();
    const unsigned dialect =
        param(params, QStringLiteral("SQLDialect"), QStringLiteral("3")).trimmed().toUInt();
    // The role is left out: the lists name the placeholder "RoleName", and SYSDBA needs no role.
    // No lc_ctype either: the connection character set stays NONE and text travels as bytes.
    try {
        attach(*impl_, database, user, password, dialect);
    } catch (const DatabaseError& e) {
        if (isBarePath(database) && heldByAServer(e)) throw heldByAServerError(database, e);
        throw;
    }
    static std::uint64_t attachments = 0;
    impl_->attachmentNumber = ++attachments;
    impl_->database = database;
    impl_->dialect = dialect ? dialect : 3;
    impl_->forgetSchema();
    openedWith_ = params;
}

void Connection::Close() {
    impl_->detach();
    impl_->lost = false;
    impl_->database.clear();
    impl_->forgetSchema();
    openedWith_.clear();
}

void Connection::checkAlive() {
    if (!Connected()) return;
    try {
        impl_->guarded([&] {
            fb::Status st;
            impl_->att()->ping(&st);
        });
    } catch (const DatabaseError&) {
        // A lost attachment is marked by now; any other trouble shows at the next real use.
    }
}

bool Connection::cancel() {
    std::lock_guard guard(impl_->attachmentGuard);
    if (!impl_->attachment) return false;
    IStatus* st = fb::master()->getStatus();
    CheckStatusWrapper w(st);
    impl_->attachment->cancelOperation(&w, fb_cancel_raise);
    // "Nothing to cancel" when no statement runs: the cancel missed and left nothing behind.
    const bool reached = !(w.getState() & IStatus::STATE_ERRORS);
    st->dispose();
    return reached;
}

void Connection::forgetCancel() {
    std::lock_guard guard(impl_->attachmentGuard);
    if (!impl_->attachment) return;
    IStatus* st = fb::master()->getStatus();
    CheckStatusWrapper w(st);
    // Turning cancels off and on again drops one the engine still holds for the attachment.
    impl_->attachment->cancelOperation(&w, fb_cancel_disable);
    w.init();
    impl_->attachment->cancelOperation(&w, fb_cancel_enable);
    st->dispose();
}

int Connection::ExecuteDirect(const QString& sql) {
    Open();
    const QByteArray text = toWin1252(sql);
    fb::Status st;
    return impl_->guarded([&] {
        fb::Transaction tra = impl_->begin(false);
        fb::Statement stmt(impl_->att(), tra.get(), text, impl_->dialect);
        stmt->execute(&st, tra.get(), nullptr, nullptr, nullptr, nullptr);
        const ISC_UINT64 affected = stmt->getAffectedRecords(&st);
        stmt.free(&st);
        tra.commit();
        return static_cast<int>(affected);
    });
}

QString Connection::openedParameter(const QString& name) const {
    return param(openedWith_, name);
}

std::vector<std::int64_t> Connection::numbers(const QString& sql) {
    Open();
    std::vector<std::int64_t> values;
    readRows(*impl_, sql, SQL_INT64, 1,
             [&](const unsigned char* row, IMessageMetadata* out, unsigned columns) {
                 fb::Status st;
                 for (unsigned i = 0; i < columns; ++i) {
                     std::int64_t v = 0;
                     if (!isNullAt(row, out, i))
                         std::memcpy(&v, row + out->getOffset(&st, i), sizeof v);
                     values.push_back(v);
                 }
             });
    return values;
}

std::int64_t Connection::scalar(const QString& sql) {
    const std::vector<std::int64_t> values = numbers(sql);
    return values.empty() ? 0 : values.front();
}

QByteArrayList Connection::column(const QString& sql) {
    Open();
    QByteArrayList values;
    readRows(*impl_, sql, SQL_VARYING, -1,
             [&](const unsigned char* row, IMessageMetadata* out, unsigned) {
                 fb::Status st;
                 if (isNullAt(row, out, 0)) {
                     values << QByteArray();
                     return;
                 }
                 const unsigned char* at = row + out->getOffset(&st, 0);
                 ISC_USHORT length;
                 std::memcpy(&length, at, sizeof length);
                 QByteArray value(reinterpret_cast<const char*>(at + sizeof length), length);
                 while (value.endsWith(' ')) value.chop(1);
                 values << value;
             });
    return values;
}

std::optional<std::int64_t> Connection::pagesInUse() {
    Open();
    return impl_->guarded([&]() -> std::optional<std::int64_t> {
        fb::Status st;
        const unsigned char items[] = {fb_info_pages_used, isc_info_end};
        unsigned char answer[64] = {};
        impl_->att()->getInfo(&st, sizeof items, items, sizeof answer, answer);
        if (answer[0] != fb_info_pages_used) return std::nullopt;
        const int length = isc_portable_integer(answer + 1, 2);
        return isc_portable_integer(answer + 3, static_cast<short>(length));
    });
}

void Connection::dropDatabase() {
    Open();
    fb::guarded([&] {
        fb::Status st;
        impl_->att()->dropDatabase(&st);
        // The call ends the attachment itself.
        std::lock_guard guard(impl_->attachmentGuard);
        impl_->attachment.release();
    });
    Close();
}

long long Connection::transactionsStarted() const {
    return impl_->transactionsStarted;
}

}  // namespace patrimonio
