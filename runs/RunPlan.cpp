#include "runs/RunPlan.h"

#include <QStringList>

#include "core/Errors.h"
#include "db/Connection.h"
#include "db/TableNames.h"
#include "runs/ImportSteps.h"
#include "runs/PhotoBatches.h"
#include "runs/StepContext.h"

namespace patrimonio {

namespace {

// A table's rows, the stored photos among them and their bytes, in one walk of the rows. A
// photo of no bytes is no photo, as for the runs. Each OCTET_LENGTH written costs a look at
// every photo's header (the server evaluates it where it stands), so it is written twice,
// the least that gives both counts.
QString photoCounts(const QString& filter) {
    return QStringLiteral(
               "SELECT COUNT(*) AS N, "
               "COALESCE(SUM(SIGN(OCTET_LENGTH(BEM_IMAGEM))), 0) AS PHOTOS, "
               "COALESCE(SUM(OCTET_LENGTH(BEM_IMAGEM)), 0) AS BYTES FROM PAT_BEM") +
           (filter.isEmpty() ? QString() : u' ' + filter);
}

// The one row of counts, asked on the connection (connecting it when needed).
std::vector<std::int64_t> counts(Connection& con, const QString& sql) {
    std::vector<std::int64_t> row = con.numbers(sql);
    if (row.empty())
        throw AppError(QStringLiteral("A contagem não devolveu nenhuma linha: ") + sql);
    return row;
}

}  // namespace

std::int64_t ImportPlan::rows() const {
    std::int64_t sum = 0;
    for (const TableRows& t : tables) sum += t.rows;
    return sum;
}

std::int64_t ImportPlan::rowsOf(const QString& table) const {
    for (const TableRows& t : tables) {
        if (t.table == table) return t.rows;
    }
    return 0;
}

RunWork ImportPlan::work() const {
    RunWork w;
    w.rows = rows();
    w.photoBytes = photoBytes;
    w.pauses = purgedTables().size();
    for (const TableRows& t : tables) {
        // A paged step pauses before each page, a last empty one too when its rows fill the
        // pages exactly.
        const int pageRows = stepFilling(t.table).pageRows;
        w.pauses += pageRows > 0 ? t.rows / pageRows + 1 : 1;
    }
    return w;
}

ImportPlan planImport(Connection& source) {
    std::vector<QString> copied;
    for (const ImportStep& step : importSteps()) {
        if (step.copiesSource) copied.push_back(step.table);
    }
    QStringList columns;
    for (const QString& table : copied) {
        columns << (table == tables::PAT_BEM
                        ? QStringLiteral("B.N")
                        : QStringLiteral("(SELECT COUNT(*) FROM %1)").arg(table));
    }
    columns << QStringLiteral("B.PHOTOS") << QStringLiteral("B.BYTES");
    const std::vector<std::int64_t> row =
        counts(source, QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                           QStringLiteral(" FROM (") + photoCounts({}) + QStringLiteral(") B"));
    ImportPlan plan;
    std::size_t column = 0;
    for (const QString& table : copied) plan.tables.push_back({table, row.at(column++)});
    plan.photos = row.at(column++);
    plan.photoBytes = row.at(column);
    return plan;
}

RunWork PhotoPassPlan::work() const {
    return RunWork{rows, photoBytes, rows / kPhotoBatchSize + 1};
}

PhotoPassPlan planPhotoPass(Connection& con, const QString& skipList) {
    if (!isValidSkipList(skipList)) {
        throw AppError(QStringLiteral("Os códigos dos bens a serem ignorados não são números "
                                      "inteiros separados por vírgulas: ") +
                       skipList);
    }
    const std::vector<std::int64_t> row = counts(con, photoCounts(skipFilter(skipList)));
    return PhotoPassPlan{row.at(0), row.at(1), row.at(2)};
}

}  // namespace patrimonio
