/*
 * Wraps the engine's services API for one database. Each operation builds a ServiceRequest naming
 * the target database and its options, then runs it on a fresh ServiceManager attached with the
 * stored user and password, so no service state carries over between calls. Backup and restore
 * either name a file the engine reads or writes itself, or use "stdout"/"stdin" to pass the bytes
 * through a caller's sink or source. A restore counts as done only when its verbose output ends on
 * a known final stage; shutDown, bringOnline and sweep are single property or repair requests.
 */
#include "db/DatabaseServices.h"

#include <QFile>
#include <QStringList>

#include "core/Errors.h"
#include "db/FbApi.h"

namespace patrimonio {

namespace {

// The restore's own word that it went to its end: its last stage, after every row and index,
// sets the flags of the new file (gbak run by hand says "finishing" after it).
bool restoreFinished(const QStringList& lines) {
    // No output lines at all counts as unfinished, so a restore that reports nothing raises rather
    // than passing.
    if (lines.isEmpty()) return false;
    const QString& last = lines.constLast();
    return last.contains(QStringLiteral("adjusting the ONLINE and FORCED WRITES flags")) ||
           last.contains(QStringLiteral("finishing, closing, and going home"));
}

}  // namespace

DatabaseServices::DatabaseServices(const QString& databaseString, const QString& user,
                                   const QString& password)
    : target_(ServerDatabase::of(databaseString)), user_(user), password_(password) {}

// A new service attachment for every call; only target_, user_ and password_ persist.
ServiceManager DatabaseServices::attach() const {
    return ServiceManager(target_, user_, password_);
}

void DatabaseServices::backupInto(const QString& file, bool collectGarbage) {
    ServiceRequest request(isc_action_svc_backup);
    request.text(isc_spb_dbname, target_.database.toUtf8())
        .text(isc_spb_bkp_file, QFile::encodeName(file));
    // The options item is sent only to turn garbage collection off; otherwise the engine's default
    // applies.
    if (!collectGarbage) request.number(isc_spb_options, isc_spb_bkp_no_garbage_collect);
    attach().run(request);
}

void DatabaseServices::backupStreamed(const Sink& sink) {
    // "stdout": the engine hands the backup to us instead of writing a file of its own.
    attach().receive(ServiceRequest(isc_action_svc_backup)
                         .text(isc_spb_dbname, target_.database.toUtf8())
                         .text(isc_spb_bkp_file, QByteArrayLiteral("stdout")),
                     sink);
}

void DatabaseServices::restoreFrom(const QString& copy, const QString& into, bool replace) {
    restore(QFile::encodeName(copy), into, replace, {});
}

void DatabaseServices::restoreStreamed(const Source& source, const QString& into, bool replace) {
    restore(QByteArrayLiteral("stdin"), into, replace, source);
}

void DatabaseServices::restore(const QByteArray& from, const QString& into, bool replace,
                               const Source& source) {
    ServiceRequest request(isc_action_svc_restore);
    request.text(isc_spb_bkp_file, from)
        .text(isc_spb_dbname, QFile::encodeName(into))
        .number(isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create)
        .flag(isc_spb_verbose);
    ServiceManager manager = attach();
    // An empty Source picks run (the engine reads the file itself); a set one feeds the bytes
    // through send.
    const QStringList lines = source ? manager.send(request, source) : manager.run(request);
    if (!restoreFinished(lines)) {
        throw AppError(QStringLiteral("o servidor não informou que a restauração terminou (%1)")
                           .arg(lines.isEmpty() ? QString() : lines.constLast().trimmed()));
    }
}

void DatabaseServices::shutDown() {
    // Full shutdown, giving other attachments zero seconds; restoreRenamed and restoreReplaced
    // treat its DatabaseError as someone else being attached.
    attach().run(ServiceRequest(isc_action_svc_properties)
                     .text(isc_spb_dbname, target_.database.toUtf8())
                     .byte(isc_spb_prp_shutdown_mode, isc_spb_prp_sm_full)
                     .number(isc_spb_prp_attachments_shutdown, 0));
}

// Undoes shutDown; restoreRenamed calls it when the swap fails.
void DatabaseServices::bringOnline() {
    attach().run(ServiceRequest(isc_action_svc_properties)
                     .text(isc_spb_dbname, target_.database.toUtf8())
                     .byte(isc_spb_prp_online_mode, isc_spb_prp_sm_normal));
}

void DatabaseServices::sweep() {
    // A sweep collects old row versions now, which estimateCompaction needs before it reads the
    // pages in use.
    attach().run(ServiceRequest(isc_action_svc_repair)
                     .text(isc_spb_dbname, target_.database.toUtf8())
                     .number(isc_spb_options, isc_spb_rpr_sweep_db));
}

}  // namespace patrimonio
