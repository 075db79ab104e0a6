/*
 * Turns the exception that ended a run into the text the operator reads. explainRunFailure
 * rethrows it to learn its type. A DatabaseError flagged as a lost connection becomes an AppError
 * naming the lost databases and saying whether their server still answers. One whose simplified
 * message withSystemReason changes becomes an AppError about a file the server could not read or
 * write. Every other error comes back unchanged.
 */
#include "runs/RunFailure.h"

#include <QDir>
#include <QStringList>

#include "core/Errors.h"
#include "core/SystemErrorText.h"
#include "db/ServiceManager.h"

namespace patrimonio {

namespace {

// A connection to check after the failure, with the Portuguese caption that names it in the text.
struct Watched {
    Connection& connection;
    const char16_t* caption;
    bool lost = false;
};

// The server of a connection answers a new attachment of its services manager. A server that
// stopped refuses it at once.
bool serverAnswers(const Connection& connection) {
    // The manager is built and then dropped: only whether its construction throws matters.
    try {
        ServiceManager services(ServerDatabase::of(connection.databaseString()),
                                connection.openedParameter(QStringLiteral("USER_NAME")),
                                connection.openedParameter(QStringLiteral("PASSWORD")));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString lostConnectionText(const DatabaseError& error, DataModule& data, bool photoOnly) {
    std::vector<Watched> watched;
    if (photoOnly) {
        watched.push_back({data.Con_Novo, u"o banco a ser atualizado"});
    } else {
        watched.push_back({data.Con_Novo, u"o banco com as informações"});
        watched.push_back({data.Con_Velho, u"o banco a ser atualizado"});
    }
    QStringList lost;
    const Connection* asked = nullptr;
    for (Watched& w : watched) {
        // The one that met the error is marked lost already; the other is asked once.
        w.connection.checkAlive();
        // A connection with no database string was not bound in this mode, so it is left out of
        // both the list and the server probe.
        if (w.connection.databaseString().isEmpty()) continue;
        // Only the first bound connection's server is probed. In import mode that is Con_Novo, or
        // Con_Velho when Con_Novo has no database string.
        if (!asked) asked = &w.connection;
        if (w.connection.Connected()) continue;
        lost << QStringLiteral("%1 (%2)").arg(
            QString::fromUtf16(w.caption),
            QDir::toNativeSeparators(ServerDatabase::of(w.connection.databaseString()).database));
    }
    // If every bound connection still reports Connected after checkAlive, the text names neither
    // database.
    const QString which =
        lost.isEmpty() ? QStringLiteral("um dos bancos") : lost.join(QStringLiteral(" e com "));
    QString server;
    if (asked) {
        const QString name = ServerDatabase::of(asked->databaseString()).server;
        const QString where = name.isEmpty()
                                  ? QStringLiteral("O Firebird")
                                  : QStringLiteral("O servidor Firebird em %1").arg(name);
        server = serverAnswers(*asked)
                     ? QStringLiteral(
                           "%1 ainda responde: a conexão foi encerrada por outro "
                           "programa, pelo administrador ou pela rede.")
                           .arg(where)
                     : QStringLiteral("%1 não responde mais: ele parou ou caiu.").arg(where);
    }
    return QStringLiteral("A conexão com %1 caiu no meio da execução. %2 (%3)")
        .arg(which, server, error.message().simplified());
}

}  // namespace

std::exception_ptr explainRunFailure(std::exception_ptr error, DataModule& data, bool photoOnly) {
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError& e) {
        if (e.connectionLost()) {
            return std::make_exception_ptr(AppError(lostConnectionText(e, data, photoOnly)));
        }
        // The server's lines as one, its words kept.
        const QString message = e.message().simplified();
        const QString told = withSystemReason(message);
        // An unchanged message means withSystemReason added nothing, so the error passes on as it
        // was.
        if (told != message) {
            return std::make_exception_ptr(AppError(
                QStringLiteral("O servidor não conseguiu ler ou gravar um arquivo: %1").arg(told)));
        }
    } catch (...) {
    }
    // Also reached for any non-database error, which the empty catch absorbs so that the original
    // pointer is returned.
    return error;
}

}  // namespace patrimonio
