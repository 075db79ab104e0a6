#pragma once
// What the window shows and the operator drives, without the window: the two connections and
// their record sets, which connection each database field drives in each mode, the run
// counters, and the runs themselves. The window forwards the operator's input here and shows
// what comes back; a run executes on a thread of its own with the session's connections, one
// run at a time, while the window only paints and asks.

#include <QString>
#include <QStringList>
#include <optional>

#include "core/Errors.h"
#include "core/RunCounters.h"
#include "core/RunHost.h"
#include "db/ConnectFailure.h"
#include "db/DataModule.h"
#include "runs/ImportRun.h"
#include "runs/PhotoPass.h"
#include "runs/StatementCancel.h"

namespace patrimonio {

// The window's two database fields.
enum class DatabaseField {
    Source,  // Edit4, "Banco com as informações."
    Target,  // Edit2, "Banco a ser atualizado."
};

// What a whole run ended with, for the window's chores after it.
struct RunOutcome {
    bool photoOnly = false;
    // Import mode.
    std::optional<ImportEnd> importEnd;
    bool reportLogged = false;  // the log view holds an import report: it can be saved
    QString completion;         // the completion message, when the import completed
    // Photo-only mode.
    std::optional<PhotoPassEnd> passEnd;
    // The fields whose database could not be opened when the run started (it then raised).
    QList<DatabaseField> unreachable;
    // The run showed its error itself, before the question that followed it.
    bool errorShown = false;
    // The operator took the way back after an import that did not complete: whether Con_Velho
    // is on the target again.
    std::optional<bool> targetRestored;
    // The run had begun its work on the database when it ended: an import's purge had deleted
    // something, a pass had started its batches. Until then nothing was changed.
    bool begun = false;
    // What the run counted, for a host that sums a run up without reading the log view: rows
    // the target refused and counts the import's self-check could not explain; photos a pass
    // wrote and photos it could not handle.
    int refusedRows = 0;
    int warnings = 0;
    int photosWritten = 0;
    int photosFailed = 0;
    // The run was a simulation: nothing of the operator's was changed, whatever it ended with.
    bool simulated = false;
};

class RunSession {
public:
    static inline const QString kServerPrefix = QStringLiteral("127.0.0.1/3052:");

    DataModule& data() { return data_; }

    // The next runs are simulations of their mode (runs/Simulation.h). A simulated photo pass
    // opens its database through the server, so that others may go on reading it.
    void setSimulation(bool on) { simulation_ = on; }
    bool simulation() const { return simulation_; }
    RunCounters& counters() { return counters_; }

    // The connection a field drives in a mode: the source field always Con_Novo; the target
    // field Con_Velho in import mode, Con_Novo (by the bare path) in photo-only mode.
    Connection& connectionOf(DatabaseField field, bool photoOnly);
    // The database string a field's text becomes in a mode.
    static QString databaseOf(DatabaseField field, bool photoOnly, const QString& text);

    // The connect attempt of an edit box. A connection belongs to the database its field names
    // now: a change to another file closes it before the new file is tried, and a failed
    // attempt leaves it closed. Blank text tries nothing.
    enum class Attempt { Blank, Connected, Failed };
    struct ConnectAttempt {
        Attempt result = Attempt::Blank;
        std::optional<DatabaseError> error;  // why it failed
        // The same in the operator's words: what a red field says, and a command-line run that
        // cannot start on that database.
        std::optional<ConnectFailure> failure;
        // Said once, for the log view, of the database just opened: a way back on it that did
        // not finish.
        QStringList notices;
    };
    ConnectAttempt connectField(DatabaseField field, bool photoOnly, const QString& text);

    // Before a run touches anything: every connection the mode uses belongs to the database
    // its field names now (a lost one connects again to the same database). Returns the fields
    // whose database could not be opened; raises AppError naming them all when any failed.
    struct Binding {
        QList<DatabaseField> failed;
        QStringList reasons;
    };
    Binding bindForRun(bool photoOnly, const QString& sourceText, const QString& targetText);

    // A whole run in the mode read when the run button was clicked: connections bound, then
    // the import or the photo-only pass. Raises on an error that ends it; `outcome` then holds
    // what was known when it did (a report already logged, fields that could not connect).
    void run(bool photoOnly, const QString& sourceText, const QString& targetText, RunHost& host,
             int photoWorkers, RunOutcome& outcome);

    // From any thread, again and again while the operator's stop is pending: the statement an
    // import runs or waits in is cancelled, so that the stop is honoured within moments even
    // when a statement waits for a row another program holds (runs/StatementCancel.h).
    void cancel() { cancel_.cancel(); }

private:
    // databaseOf, for the runs this session makes now.
    QString databaseFor(DatabaseField field, bool photoOnly, const QString& text) const;

    bool simulation_ = false;
    DataModule data_;
    RunCounters counters_;
    StatementCancel cancel_{data_};
};

}  // namespace patrimonio
