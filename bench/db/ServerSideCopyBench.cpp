// Whether the target's server reading a write-back's source rows itself is worth building:
// the every-500 copy of PAT_DEPRECIACAO-like rows through the plain copies' pipeline (copy_bench's
// "ours" side, run as its own process) against the same write-backs each sent as one EXECUTE
// BLOCK that reads its range of keys from the source through EXECUTE STATEMENT ... ON EXTERNAL,
// one transaction per write-back as the steps commit, beside the server's own INSERT ... SELECT
// inside one database and one EXECUTE STATEMENT ... ON EXTERNAL over the whole table (the
// ceilings). Sides interleaved, best of the rounds.
//
// Run by hand: build/bench/db/serverside_bench [rows] [rounds] (needs the private server).

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BenchDatabases.h"
#include "BenchSupport.h"
#include "QuietHost.h"
#include "TestDatabase.h"
#include "core/Errors.h"
#include "db/Connection.h"
#include "db/ConnectionImpl.h"
#include "db/RecordSet.h"
#include "runs/CopyPipeline.h"
#include "runs/ImportReport.h"

using namespace patrimonio;
using namespace Firebird;

namespace {

// The column list of every PAT_DEPRECIACAO-shaped table made here, with %1 left open for the
// table's name so that its primary-key constraint is named after it.
const char* const kDepreciation =
    "(DEP_CODIGO integer not null, BEM_CODIGO integer not null, DC_CODIGO integer,\n"
    " BV_CODIGO integer, DEP_DATA date, DEP_VALOR numeric(15,2),\n"
    " DEP_VALOR_ACUMULADO numeric(15,2), DEP_TAXA numeric(5,2),\n"
    " constraint PK_%1 primary key (DEP_CODIGO))";
// Listed in the same order as the columns in kDepreciation. The ceiling's INSERT without a column
// list depends on that order. The list is split on commas and each name is trimmed before use.
const char* const kColumns =
    "DEP_CODIGO, BEM_CODIGO, DC_CODIGO, BV_CODIGO, DEP_DATA, DEP_VALOR, DEP_VALOR_ACUMULADO, "
    "DEP_TAXA";
// Must equal the number of names in kColumns, because the loops index the split list up to this
// count.
constexpr int kColumnCount = 8;

// Builds one CREATE TABLE statement with the depreciation layout, putting the name both after
// CREATE TABLE and into the %1 of the constraint. For example, "DEP_TETO" gives "create table
// DEP_TETO (... constraint PK_DEP_TETO primary key (DEP_CODIGO));\n". Each table therefore gets a
// constraint name of its own. The closing ";\n" lets several results be joined into one script, as
// run does for its source.
QByteArray table(const char* name) {
    return "create table " + QByteArray(name) + ' ' +
           QString::fromLatin1(kDepreciation).arg(QString::fromLatin1(name)).toLatin1() + ";\n";
}

// The client's own calls, on attachments the program's connections make.
struct Api {
    // Members initialise in declaration order: status comes from master, then st wraps status.
    // Every call made through st throws FbException on an error status, and main catches and
    // prints it.
    IMaster* master = fb_get_master_interface();
    IStatus* status = master->getStatus();
    ThrowStatusWrapper st{status};

    // Opens the program's connection and hands back its attachment. The caller's Connection keeps
    // that attachment alive, so it must outlive every use of the returned pointer.
    static IAttachment* attachmentOf(Connection& con) {
        con.Open();
        return ConnectionInside::of(con).att();
    }
    // Builds the transaction parameter buffer. Read committed gets isc_tpb_rec_version, and every
    // transaction waits on lock conflicts. For example, read committed and read-only gives
    // {version3, read_committed, rec_version, wait, read}.
    ITransaction* begin(IAttachment* att, unsigned char isolation, bool readOnly) {
        std::vector<unsigned char> tpb{isc_tpb_version3, isolation};
        if (isolation == isc_tpb_read_committed) tpb.push_back(isc_tpb_rec_version);
        tpb.push_back(isc_tpb_wait);
        tpb.push_back(readOnly ? isc_tpb_read : isc_tpb_write);
        return att->startTransaction(&st, static_cast<unsigned>(tpb.size()), tpb.data());
    }
};

// The file the server opened for an attachment, as the server names it.
QByteArray serverPath(Api& api, IAttachment* att) {
    // A read-only read-committed transaction is enough for this single read of the monitoring
    // table.
    ITransaction* tra = api.begin(att, isc_tpb_read_committed, true);
    IStatement* s = att->prepare(&api.st, tra, 0, "select mon$database_name from mon$database", 3,
                                 IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* out = s->getOutputMetadata(&api.st);
    std::vector<unsigned char> row(out->getMessageLength(&api.st));
    IResultSet* rs = s->openCursor(&api.st, tra, nullptr, nullptr, out, 0);
    // mon$database holds a single row, so one fetch is enough.
    rs->fetchNext(&api.st, row.data());
    const unsigned offset = out->getOffset(&api.st, 0);
    unsigned short length = 0;
    // The column arrives as a VARCHAR: a 2-byte length in host order, followed by that many bytes
    // of text.
    std::memcpy(&length, row.data() + offset, 2);
    const QByteArray path(reinterpret_cast<const char*>(row.data() + offset + 2), length);
    rs->close(&api.st);
    s->free(&api.st);
    out->release();
    tra->commit(&api.st);
    return path;
}

// Opens a connection of its own just to ask the server for the database's file name. The
// connection and its Api end when the function returns, and only the path is kept.
QByteArray serverPathOf(const QString& database) {
    Api api;
    Connection con(QStringLiteral("Con_Bench"));
    con.Params = Connection::editParams(database);
    return serverPath(api, Api::attachmentOf(con));
}

// The result of one timed copy. externalCeiling fills only ms, so run computes that rate from its
// own row count instead.
struct Outcome {
    // Rows the blocks reported inserting, summed over the write-backs.
    long long rows = 0;
    // Wall-clock time, which for serverSide starts before the key read and stops before the final
    // commits.
    double ms = 0;
    int shortBlocks = 0;  // write-backs whose block read fewer rows than the snapshot holds
};

// The write-backs of the every-500 cadence (row 0 alone, then 500 at a time) each as one
// EXECUTE BLOCK over its range of keys, the keys read first from the source in one snapshot.
double executeMs = 0, commitMs = 0;

// With emptyRanges, each block reads a range without rows: what a write-back costs beside its
// rows.
Outcome serverSide(const QString& source, const QString& target, bool oneTransaction,
                   const std::function<void()>& afterWriteBack = {}, bool emptyRanges = false) {
    // sourcePath is taken from the source attachment because ON EXTERNAL is resolved by the
    // target's server. It needs the file name as that server knows it, not the client's connection
    // string.
    Api api;
    Connection srcCon(QStringLiteral("Con_Novo")), dstCon(QStringLiteral("Con_Velho"));
    srcCon.Params = Connection::editParams(source);
    dstCon.Params = Connection::editParams(target);
    IAttachment* src = Api::attachmentOf(srcCon);
    IAttachment* dst = Api::attachmentOf(dstCon);
    const QByteArray sourcePath = serverPath(api, src);
    const double started = bench::wallMs();
    // The keys are read in one read-only concurrency snapshot. That snapshot stays open until
    // every block has run and is committed last.
    ITransaction* snap = api.begin(src, isc_tpb_concurrency, true);
    // The query has no ORDER BY, so the is_sorted check below confirms that the keys came back in
    // ascending order. Each write-back sends only its first and last key as a BETWEEN range, and
    // that range covers exactly the keys between them only when the list is ascending.
    IStatement* keys = src->prepare(&api.st, snap, 0, "select DEP_CODIGO from PAT_DEPRECIACAO", 3,
                                    IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* keyOut = keys->getOutputMetadata(&api.st);
    std::vector<unsigned char> keyRow(keyOut->getMessageLength(&api.st));
    const unsigned keyOffset = keyOut->getOffset(&api.st, 0);
    std::vector<int> all;
    IResultSet* rs = keys->openCursor(&api.st, snap, nullptr, nullptr, keyOut, 0);
    while (rs->fetchNext(&api.st, keyRow.data()) == IStatus::RESULT_OK) {
        int k = 0;
        // DEP_CODIGO is a NOT NULL integer, so 4 bytes are copied and the null indicator is not
        // read.
        std::memcpy(&k, keyRow.data() + keyOffset, 4);
        all.push_back(k);
    }
    rs->close(&api.st);
    keys->free(&api.st);
    keyOut->release();
    if (!std::is_sorted(all.begin(), all.end())) {
        std::fprintf(stderr, "the source's order is not its keys' order\n");
        std::exit(1);
    }
    // into and values come out as the same text, ":c0, :c1, ... :c7". Each cN is declared as TYPE
    // OF COLUMN of the table on the database that runs the block, which is the target.
    QByteArray declare, into, values;
    const QList<QByteArray> names = QByteArray(kColumns).split(',');
    for (int i = 0; i < kColumnCount; ++i) {
        const QByteArray name = names[i].trimmed();
        declare += "  declare c" + QByteArray::number(i) + " type of column PAT_DEPRECIACAO." +
                   name + ";\n";
        into += (i ? ", :c" : ":c") + QByteArray::number(i);
        values += (i ? ", :c" : ":c") + QByteArray::number(i);
    }
    // The block takes the key range and the source's file name as parameters, so it is prepared
    // once and only its inputs change. It inserts each row read from the source and counts the
    // rows in n. A single SUSPEND at the end returns that count as the one output row of execute.
    const QByteArray block =
        "execute block (lo integer = ?, hi integer = ?, src varchar(1000) = ?)\n"
        "returns (n integer)\nas\n" +
        declare +
        "begin\n"
        "  n = 0;\n"
        "  for execute statement ('select " +
        QByteArray(kColumns) +
        " from PAT_DEPRECIACAO where DEP_CODIGO between ? and ? order by DEP_CODIGO') (lo, hi)\n"
        "    on external src\n"
        "    into " +
        into +
        "\n  do begin\n"
        "    insert into PAT_DEPRECIACAO (" +
        QByteArray(kColumns) + ") values (" + values +
        ");\n"
        "    n = n + 1;\n"
        "  end\n"
        "  suspend;\n"
        "end";
    // The statement is prepared under this first transaction and executed again under each later
    // one that send begins.
    ITransaction* tra = api.begin(dst, isc_tpb_read_committed, false);
    IStatement* stmt =
        dst->prepare(&api.st, tra, 0, block.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* in = stmt->getInputMetadata(&api.st);
    IMessageMetadata* out = stmt->getOutputMetadata(&api.st);
    // The buffers start zeroed, so every null indicator says "not null".
    std::vector<unsigned char> inBuf(in->getMessageLength(&api.st), 0),
        outBuf(out->getMessageLength(&api.st), 0);
    // The path is parameter 2 and is the same for every write-back. Its length prefix and bytes
    // are written once here, and send only rewrites lo and hi.
    const unsigned pathOffset = in->getOffset(&api.st, 2);
    const auto pathLength = static_cast<unsigned short>(sourcePath.size());
    std::memcpy(inBuf.data() + pathOffset, &pathLength, 2);
    std::memcpy(inBuf.data() + pathOffset + 2, sourcePath.constData(), pathLength);
    long long copied = 0;
    int shortBlocks = 0;
    const auto send = [&](size_t first, size_t last) {
        // A null tra means the previous write-back committed, so a new read-committed write
        // transaction is begun.
        if (!tra) tra = api.begin(dst, isc_tpb_read_committed, false);
        // With emptyRanges, lo and hi are -2 and -1 instead of real keys. Such blocks are not
        // counted as short, since no row count is expected of them.
        const int lo = emptyRanges ? -2 : all[first], hi = emptyRanges ? -1 : all[last];
        std::memcpy(inBuf.data() + in->getOffset(&api.st, 0), &lo, 4);
        std::memcpy(inBuf.data() + in->getOffset(&api.st, 1), &hi, 4);
        double t = bench::wallMs();
        stmt->execute(&api.st, tra, in, inBuf.data(), out, outBuf.data());
        executeMs += bench::wallMs() - t;
        int n = 0;
        std::memcpy(&n, outBuf.data() + out->getOffset(&api.st, 0), 4);
        // A block covering keys 1002..1501 (first 1001, last 1500) expects 500 rows. If one of
        // those rows was deleted after the snapshot, n is 499 and the block counts as short.
        if (!emptyRanges && n != static_cast<int>(last - first + 1)) ++shortBlocks;
        copied += n;
        // In one-transaction mode nothing is committed here. tra stays open for the next block and
        // is committed after the time has been taken.
        if (oneTransaction) return;
        t = bench::wallMs();
        tra->commit(&api.st);
        commitMs += bench::wallMs() - t;
        // The hook runs after the commit and the reset, in the same place as the pipeline's
        // afterWriteBack.
        tra = nullptr;
        if (afterWriteBack) afterWriteBack();
    };
    // With 2001 keys the cadence makes send(0,0), then (1,500), (501,1000), (1001,1500) and
    // (1501,2000): five write-backs. The last range is clipped by min to the final index.
    if (!all.empty()) send(0, 0);
    for (size_t first = 1; first < all.size(); first += 500)
        send(first, std::min(all.size(), first + 500) - 1);
    Outcome o;
    // Time is taken before the pending commit and the snapshot's commit, so neither is counted.
    o.ms = bench::wallMs() - started;
    o.rows = copied;
    o.shortBlocks = shortBlocks;
    if (tra) tra->commit(&api.st);
    in->release();
    out->release();
    stmt->free(&api.st);
    snap->commit(&api.st);
    return o;
}

// One statement on the target copies the whole table through one external read: what the
// external read allows when nothing else is in the way.
Outcome externalCeiling(const QString& source, const QString& target) {
    // The source path is embedded as a literal in the statement, because a block without
    // parameters is run through ExecuteDirect.
    const QByteArray sourcePath = serverPathOf(source);
    Connection con(QStringLiteral("Con_Bench"));
    con.Params = Connection::editParams(target);
    QString declare, into;
    const QStringList names = QString::fromLatin1(kColumns).split(u',');
    for (int i = 0; i < kColumnCount; ++i) {
        declare += QStringLiteral("  declare c%1 type of column PAT_DEPRECIACAO.%2;\n")
                       .arg(i)
                       .arg(names[i].trimmed());
        // The same ":cN" list serves as both INTO and VALUES. The INSERT has no column list, so it
        // depends on the target's column order matching kColumns.
        into += (i ? QStringLiteral(", :c%1") : QStringLiteral(":c%1")).arg(i);
    }
    // Only the one statement is timed, not the lookup of the path or the building of the text.
    const double started = bench::wallMs();
    con.ExecuteDirect(QStringLiteral("execute block as\n") + declare +
                      QStringLiteral("begin\n  for execute statement 'select ") +
                      QString::fromLatin1(kColumns) +
                      QStringLiteral(" from PAT_DEPRECIACAO' on external '") +
                      QString::fromUtf8(sourcePath) + QStringLiteral("' into ") + into +
                      QStringLiteral(" do insert into PAT_DEPRECIACAO values (") + into +
                      QStringLiteral(");\nend"));
    Outcome o;
    o.ms = bench::wallMs() - started;
    return o;
}

// Rows per second. For example, 200000 rows in 4000 ms gives 50000. With ms of 0, the
// floating-point division gives infinity, or NaN when rows is also 0.
double rate(long long rows, double ms) {
    return rows / (ms / 1000.0);
}

}  // namespace

// The rows of a table as text, one line per row in the order of its first column.
QStringList tableLines(const QString& database,
                       const QString& table = QStringLiteral("PAT_DEPRECIACAO")) {
    Connection con(QStringLiteral("Con_Compare"));
    con.Params = Connection::editParams(database);
    RecordSet rs(con);
    // ORDER BY 1 sorts by the first column, so two databases holding the same rows give the same
    // list in the same order.
    reopen(rs, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
    QStringList lines;
    for (rs.First(); !rs.Eof(); rs.Next()) {
        QStringList fields;
        // Every field is turned into text and joined with '|', so a row that differs in any column
        // gives a different line.
        for (int i = 0; i < rs.fieldCount(); ++i) fields << rs.Fields(i).AsString();
        lines << fields.join(u'|');
    }
    return lines;
}

// Lines of `got` that `expected` lacks, and lines of `expected` missing from `got`.
QString difference(const QStringList& expected, const QStringList& got) {
    // The lines become sets, so order and duplicates are ignored. A row whose value changed shows
    // up both as one line not in the snapshot and as one snapshot line missing.
    const QSet<QString> e(expected.begin(), expected.end()), g(got.begin(), got.end());
    return QStringLiteral("%1 rows not as in the step's snapshot, %2 rows of the snapshot missing")
        .arg((g - e).size())
        .arg((e - g).size());
}

// One plain copy step of `table` as the run makes it (every 500 rows); what it raised, if
// anything.
QString todaysStep(const QString& source, const QString& target, const QString& table,
                   const std::function<void()>& afterWriteBack = {}) {
    Connection from(QStringLiteral("Con_Novo")), to(QStringLiteral("Con_Velho"));
    from.Params = Connection::editParams(source);
    to.Params = Connection::editParams(target);
    RecordSet dst(to);
    // Log lines go to a host that drops them, so the step prints nothing of its own.
    bench::QuietHost host(bench::QuietHost::LogLines::Dropped);
    const PlainCopy step{table, QStringLiteral("Importando."),    PlainCopy::NewRow::Insert,
                         false, PlainCopy::Cadence::Every500Rows, false};
    try {
        CopyPipeline pipeline(step, from, dst, host);
        TableTally tally{table};
        CopyPipeline::Hooks hooks;
        // The pipeline is always given both hooks, with no-ops standing in when none is supplied.
        hooks.afterWriteBack = afterWriteBack ? afterWriteBack : [] {};
        hooks.rowHandled = [](int) {};
        // The tally is discarded. Only an AppError is caught and its message returned, while other
        // exceptions, FbException among them, reach main.
        pipeline.run(tally, hooks);
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

// Another program writes to the source while a step copies it: after the step's first
// write-back it raises DEP_VALOR of every row past key 1000 and deletes row 1700, each committed
// at once. Today's step copies the rows of its snapshot; the server-side blocks read each range
// in a transaction of their own.
int snapshotCase(test::TempFolder& folder, int rows) {
    const QString source =
        test::kServerPrefix + test::createDatabase(folder.path(QStringLiteral("snap-origem.fdb")),
                                                   table("PAT_DEPRECIACAO"));
    Connection writer(QStringLiteral("Con_Other_Program"));
    writer.Params = Connection::editParams(source);
    // Empties the source and inserts keys 1..rows, with each key's other values derived from it.
    // Both halves of the case therefore start from the same rows.
    const auto fill = [&] {
        writer.ExecuteDirect(QStringLiteral("delete from PAT_DEPRECIACAO"));
        writer.ExecuteDirect(QStringLiteral("execute block as declare i integer = 0; begin\n"
                                            "  while (i < %1) do begin\n"
                                            "    i = i + 1;\n"
                                            "    insert into PAT_DEPRECIACAO values (:i, :i, 1, 1,"
                                            " date '2020-01-01', :i * 1.5, :i * 2, 1);\n"
                                            "  end\n"
                                            "end")
                                 .arg(rows));
    };
    fill();
    // The expected rows are captured before either copy and before the other program writes.
    const QStringList snapshot = tableLines(source);
    bool written = false;
    const auto otherProgram = [&] {
        // std::exchange makes the writer act only on the first write-back of each copy. written is
        // set back to false before the second copy so that it acts again.
        if (std::exchange(written, true)) return;
        writer.ExecuteDirect(QStringLiteral(
            "update PAT_DEPRECIACAO set DEP_VALOR = DEP_VALOR + 1 where DEP_CODIGO > 1000"));
        writer.ExecuteDirect(QStringLiteral("delete from PAT_DEPRECIACAO where DEP_CODIGO = 1700"));
    };
    // Today's step.
    const QString toOurs =
        test::kServerPrefix + test::createDatabase(folder.path(QStringLiteral("snap-ours.fdb")),
                                                   table("PAT_DEPRECIACAO"));
    // The pipeline calls otherProgram after its first write-back, which for the every-500 cadence
    // holds only the first row.
    todaysStep(source, toOurs, QStringLiteral("PAT_DEPRECIACAO"), otherProgram);
    const QString oursSays = difference(snapshot, tableLines(toOurs));
    // The same source again, the same other program, the server-side blocks.
    fill();
    written = false;
    const QString toServer =
        test::kServerPrefix + test::createDatabase(folder.path(QStringLiteral("snap-server.fdb")),
                                                   table("PAT_DEPRECIACAO"));
    // For 2001 rows the later blocks read keys 2..501, 502..1001, 1002..1501 and 1502..2001, all
    // after the change. Blocks with keys past 1000 read the raised values, and the last one finds
    // key 1700 gone. That block returns 499 rows and counts as short.
    const Outcome s = serverSide(source, toServer, false, otherProgram);
    // The count of updated rows is printed as rows - 1000, which matches the update's WHERE only
    // when rows is above 1000.
    std::printf(
        "another program writing to the source during a step of %d rows (after the first "
        "write-back: %d rows updated, 1 deleted):\n"
        "  today's step: %s\n"
        "  server-side blocks: %s; %d of its blocks read fewer rows than the snapshot "
        "counted\n",
        rows, rows - 1000, qPrintable(oursSays),
        qPrintable(difference(snapshot, tableLines(toServer))), s.shortBlocks);
    return 0;
}

// Values whose conversion the server makes otherwise than the client's copy: a NUMERIC(15,2)
// into a NUMERIC(15,1) column, and a date as text (dd/MM/yyyy) into a DATE column. The block
// reads into variables of the target's column types, as a server-side write-back must.
int conversionCase(test::TempFolder& folder) {
    // The source holds one value per table, 1.25 in a NUMERIC(15,2) column and '01/02/2020' as
    // text, and the target tables change those column types.
    const QString source =
        test::kServerPrefix + test::createDatabase(folder.path(QStringLiteral("conv-origem.fdb")),
                                                   "create table CONV_ESCALA (K integer not null "
                                                   "primary key, A numeric(15,2));\n"
                                                   "create table CONV_DATA (K integer not null "
                                                   "primary key, D varchar(10));\n");
    Connection con(QStringLiteral("Con_Bench"));
    con.Params = Connection::editParams(source);
    con.ExecuteDirect(QStringLiteral("insert into CONV_ESCALA values (1, 1.25)"));
    con.ExecuteDirect(QStringLiteral("insert into CONV_DATA values (1, '01/02/2020')"));
    const QByteArray targetDdl =
        "create table CONV_ESCALA (K integer not null primary key, A numeric(15,1));\n"
        "create table CONV_DATA (K integer not null primary key, D date);\n";
    const QString toOurs =
        test::kServerPrefix +
        test::createDatabase(folder.path(QStringLiteral("conv-ours.fdb")), targetDdl);
    const QString toServer =
        test::kServerPrefix +
        test::createDatabase(folder.path(QStringLiteral("conv-server.fdb")), targetDdl);
    // Both copies read the same source: the client's step connects to it, and the block reaches it
    // through the server's file name.
    const QString sourcePath = QString::fromUtf8(serverPathOf(source));
    Connection server(QStringLiteral("Con_Velho"));
    server.Params = Connection::editParams(toServer);
    // Both tables go to the same two targets in turn, and each table is copied once by each side.
    for (const char* t : {"CONV_ESCALA", "CONV_DATA"}) {
        const QString table = QString::fromLatin1(t);
        const QString column =
            table == QStringLiteral("CONV_DATA") ? QStringLiteral("D") : QStringLiteral("A");
        const QString ours = todaysStep(source, toOurs, table);
        // v is declared with the target column's type, so the value read from the source is
        // converted when the server assigns it to v, before the insert.
        server.ExecuteDirect(
            QStringLiteral("execute block as\n"
                           "  declare k type of column %1.K;\n"
                           "  declare v type of column %1.%2;\n"
                           "begin\n"
                           "  for execute statement 'select K, %2 from %1 order by K'\n"
                           "    on external '%3' into :k, :v\n"
                           "  do insert into %1 (K, %2) values (:k, :v);\n"
                           "end")
                .arg(table, column, sourcePath));
        // Each line shows a table's rows joined by spaces. The step's error text is appended only
        // when the step returned one.
        std::printf(
            "%s (source %s):\n  today's step: %s%s\n  server-side block: %s\n", t,
            qPrintable(tableLines(source, table).join(u' ')),
            qPrintable(tableLines(toOurs, table).join(u' ')),
            ours.isEmpty() ? "" : qPrintable(QStringLiteral(" (the step ended: ") + ours + u')'),
            qPrintable(tableLines(toServer, table).join(u' ')));
    }
    return 0;
}

// Declared ahead of main so that main can wrap the whole run in its handler.
int run(int argc, char** argv);

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const FbException& e) {
        // formatStatus writes the error text into this fixed buffer, cut to its size.
        char text[2048];
        fb_get_master_interface()->getUtilInterface()->formatStatus(text, sizeof text,
                                                                    e.getStatus());
        std::fprintf(stderr, "%s\n", text);
        return 1;
    }
}

int run(int argc, char** argv) {
    // The application object is created first, since applicationDirPath below needs it.
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--conversions") == 0) {
        test::TempFolder folder;
        return conversionCase(folder);
    }
    if (argc > 1 && std::strcmp(argv[1], "--snapshot") == 0) {
        test::TempFolder folder;
        // Without a second argument the snapshot case uses 2001 rows, which spans five write-backs
        // and includes key 1700. std::atoi gives 0 for text that is not a number.
        return snapshotCase(folder, argc > 2 ? std::atoi(argv[2]) : 2001);
    }
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    // copy_bench is expected to sit beside this executable.
    const std::string copyBench = QDir(QCoreApplication::applicationDirPath())
                                      .filePath(QStringLiteral("copy_bench"))
                                      .toStdString();

    test::TempFolder folder;
    // The source also holds DEP_TETO, an identical empty table, so the INSERT ... SELECT ceiling
    // can run inside one database.
    const QString source =
        test::kServerPrefix + test::createDatabase(folder.path(QStringLiteral("origem.fdb")),
                                                   table("PAT_DEPRECIACAO") + table("DEP_TETO"));
    Connection con(QStringLiteral("Con_Bench"));
    con.Params = Connection::editParams(source);
    bench::fillRows(source, QStringLiteral("PAT_DEPRECIACAO"), rows,
                    QStringLiteral(":i, :i / 12 + 1, mod(:i, 40), :i / 12 + 7,"
                                   " dateadd(mod(:i, 3650) day to date '2015-01-01'),"
                                   " mod(:i, 100000) * 1.37, :i * 2.11, mod(:i, 30) + 0.25"));
    // The first line of /proc/loadavg is printed so that runs can be set against the machine's
    // load.
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    std::printf(
        "%d rows of PAT_DEPRECIACAO, every-500 write-backs, best of %d rounds; load "
        "averages at the start: %s\n",
        rows, rounds, loadavg.readLine().trimmed().constData());
    // Best rate per side across the rounds, in this order: ours, server-side blocks, one external
    // read, INSERT ... SELECT.
    double best[4] = {0, 0, 0, 0};
    for (int round = 0; round < rounds; ++round) {
        // Removes any file from an earlier round before creating the database, so every timed copy
        // writes into an empty table.
        const auto fresh = [&](const char* name) {
            QFile::remove(folder.path(QString::fromLatin1(name)));
            return test::kServerPrefix +
                   test::createDatabase(folder.path(QString::fromLatin1(name)),
                                        table("PAT_DEPRECIACAO"));
        };
        // The ceiling inside one database.
        con.ExecuteDirect(QStringLiteral("delete from DEP_TETO"));
        // DEP_TETO was just emptied because each round copies the same keys, and the primary key
        // would reject them a second time.
        double started = bench::wallMs();
        double serverCeiling = bench::serverCpuMs();
        con.ExecuteDirect(QStringLiteral("insert into DEP_TETO select * from PAT_DEPRECIACAO"));
        const double ceiling = rate(rows, bench::wallMs() - started);
        // Server CPU per 1,000 rows is the difference in milliseconds scaled by the row count. For
        // example, 3000 ms over 200000 rows prints 15.0.
        std::printf("  INSERT ... SELECT: server CPU per 1,000 rows %.1f ms\n",
                    (bench::serverCpuMs() - serverCeiling) * 1000.0 / rows);
        // Today's step, in a process of its own.
        const QString toOurs = fresh("ours.fdb");
        // The child prints four numbers: rows, milliseconds, peak and its own CPU time. These are
        // read in that order.
        const std::string command = copyBench + " ours " + source.toStdString() + ' ' +
                                    toOurs.toStdString() + " PAT_DEPRECIACAO 500";
        double server0 = bench::serverCpuMs();
        FILE* p = popen(command.c_str(), "r");
        long long oursRows = 0;
        double oursMs = 0, cpu = 0;
        long peak = 0;
        // If the child cannot start or prints fewer than four numbers, a failure is reported and
        // the values parsed so far are used.
        if (!p || std::fscanf(p, "%lld %lf %ld %lf", &oursRows, &oursMs, &peak, &cpu) != 4)
            std::fprintf(stderr, "ours failed\n");
        if (p) pclose(p);
        const double ours = rate(oursRows, oursMs);
        std::printf("  ours: CPU per 1,000 rows: own %.1f ms, server %.1f ms\n",
                    cpu * 1000.0 / rows, (bench::serverCpuMs() - server0) * 1000.0 / rows);
        server0 = bench::serverCpuMs();
        double own0 = bench::processCpuMs();
        // The execute and commit totals accumulate inside serverSide, so they are reset before
        // each call whose totals are printed.
        executeMs = commitMs = 0;
        const Outcome s = serverSide(source, fresh("server.fdb"), false);
        const double server = rate(s.rows, s.ms);
        std::printf(
            "  server-side blocks: %.0f ms executing, %.0f ms committing; CPU per 1,000 "
            "rows: own %.1f ms, server %.1f ms\n",
            executeMs, commitMs, (bench::processCpuMs() - own0) * 1000.0 / rows,
            (bench::serverCpuMs() - server0) * 1000.0 / rows);
        executeMs = commitMs = 0;
        // This one-transaction run is printed but does not enter the best figures.
        const Outcome s1 = serverSide(source, fresh("server1.fdb"), true);
        std::printf("  the same blocks in one transaction: %.0f rows/s, %.0f ms executing\n",
                    rate(s1.rows, s1.ms), executeMs);
        server0 = bench::serverCpuMs();
        const Outcome e = externalCeiling(source, fresh("external.fdb"));
        std::printf("  one external read: server CPU per 1,000 rows %.1f ms\n",
                    (bench::serverCpuMs() - server0) * 1000.0 / rows);
        // The external copy fills no row count, so the rate uses the rows that were filled.
        const double external = rate(rows, e.ms);
        // What each write-back costs beside its rows: the same blocks over empty ranges, each in
        // a transaction of its own and all in one.
        server0 = bench::serverCpuMs();
        // Blocks over empty ranges cost a write-back without its rows. They are run once with a
        // commit per write-back and once in a single transaction.
        const Outcome ea = serverSide(source, fresh("empty.fdb"), false, {}, true);
        const double eaServer = bench::serverCpuMs() - server0;
        server0 = bench::serverCpuMs();
        const Outcome eb = serverSide(source, fresh("empty1.fdb"), true, {}, true);
        const double ebServer = bench::serverCpuMs() - server0;
        // This matches the cadence: one write-back for the first row, plus (rows + 498) / 500 in
        // integer division for the rest, which is the ceiling of (rows - 1) / 500. For example,
        // 200000 rows gives 1 + 400 = 401 write-backs.
        const double writeBacks = 1 + (rows + 498) / 500;
        std::printf(
            "  an empty block per transaction: %.1f ms and %.1f ms of server CPU per "
            "write-back; all in one transaction: %.1f ms and %.1f ms\n",
            ea.ms / writeBacks, eaServer / writeBacks, eb.ms / writeBacks, ebServer / writeBacks);
        std::printf(
            "round %d: ours %.0f rows/s, server-side blocks %.0f rows/s, one external "
            "read %.0f rows/s, INSERT ... SELECT %.0f rows/s\n",
            round + 1, ours, server, external, ceiling);
        // Output is flushed each round so that every round shows up while later rounds still run.
        std::fflush(stdout);
        // Taking the maximum keeps the best rate of each side over all rounds, starting from 0.
        best[0] = std::max(best[0], ours);
        best[1] = std::max(best[1], server);
        best[2] = std::max(best[2], external);
        best[3] = std::max(best[3], ceiling);
    }
    // The ratio compares the best server-side rate with the best rate of ours.
    std::printf(
        "best: ours %.0f, server-side blocks %.0f (%.2fx ours), one external read %.0f, "
        "INSERT ... SELECT %.0f rows/s\n",
        best[0], best[1], best[1] / best[0], best[2], best[3]);
    return 0;
}
