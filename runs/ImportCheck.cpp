// The check an import makes before its purge: the purge empties twelve tables at once, so
// anything the steps after it would miss (a connection, a table, the view, a column) must be
// known before the first DELETE, all of it in one message; and no other program may be
// attached to the target then.

#include <QMap>
#include <QStringList>
#include <optional>

#include "core/Errors.h"
#include "db/DatabaseCheck.h"
#include "db/DatabaseIdentity.h"
#include "db/RecordSet.h"
#include "db/TableNames.h"
#include "runs/ImportSteps.h"
#include "runs/StepContext.h"

namespace patrimonio {

namespace {

const QString kSourceSide = QStringLiteral("banco com as informações");
const QString kTargetSide = QStringLiteral("banco a ser atualizado");

// Columns named in the SQL of the location lookups and of the reserve rows.
const QStringList kViewColumns = {QStringLiteral("CDORGUNI"), QStringLiteral("CDORG"),
                                  QStringLiteral("CDUNI")};
const QStringList kOrgUnitColumns = {QStringLiteral("CDORGUNI"),   QStringLiteral("NMORGUNI"),
                                     QStringLiteral("CDORG"),      QStringLiteral("CDUNI"),
                                     QStringLiteral("USUARIO"),    QStringLiteral("DATAMOD"),
                                     QStringLiteral("ANO"),        QStringLiteral("INABILITADO"),
                                     QStringLiteral("ENT_CODIGO"), QStringLiteral("ORGAO_SICOM")};

// "Table unknown": the table or view is not there at all.
const QString kUnknownTable = QStringLiteral("42S02");

class Check {
public:
    // False (and noted) when the connection belongs to no database; a lost one connects
    // again to its own database.
    bool connection(Connection& c, const QString& side, const QString& fieldCaption) {
        if (c.Connected()) return true;
        if (c.databaseString().isEmpty()) {
            missing_ << QStringLiteral("- a conexão com o %1: escolha o banco no campo \"%2\"")
                            .arg(side, fieldCaption);
            return false;
        }
        try {
            c.Open();
        } catch (const DatabaseError& e) {
            missing_ << QStringLiteral("- a conexão com o %1 (%2): %3")
                            .arg(side, c.databaseString(), e.message().simplified());
            return false;
        }
        return true;
    }

    // The column names of a table or view, read without fetching a row; nothing (and noted)
    // when it cannot be read.
    std::optional<QStringList> columnsOf(Connection& c, const QString& side, const QString& kind,
                                         const QString& name) {
        RecordSet rs(c);
        rs.setCommandText(QStringLiteral("SELECT * FROM ") + name + QStringLiteral(" WHERE 1=0"));
        try {
            rs.Open();
        } catch (const DatabaseError& e) {
            if (e.connectionLost()) throw;
            QString line = QStringLiteral("- no %1: a %2 %3").arg(side, kind, name);
            if (e.sqlState() != kUnknownTable) {
                line +=
                    QStringLiteral(", que não pôde ser lida (%1)").arg(e.message().simplified());
            }
            missing_ << line;
            return std::nullopt;
        }
        QStringList names;
        for (int i = 0; i < rs.fieldCount(); ++i) names << rs.Fields(i).FieldName();
        return names;
    }

    void requireColumns(const QStringList& have, const QStringList& needed, const QString& side,
                        const QString& kind, const QString& name) {
        for (const QString& column : needed) {
            if (!have.contains(column)) {
                missing_ << QStringLiteral("- no %1: a coluna %2 da %3 %4")
                                .arg(side, column, kind, name);
            }
        }
    }

    // The steps copy by position: every source column they copy needs a target column at the
    // same place.
    void requirePositions(const ImportStep& t, const QStringList& source,
                          const QStringList& target) {
        QStringList lacking;
        for (qsizetype i = target.size(); i < source.size(); ++i) {
            if (t.notByPosition.contains(source[i])) continue;
            lacking << QStringLiteral("%1 (posição %2)").arg(source[i]).arg(i + 1);
        }
        if (lacking.isEmpty()) return;
        missing_ << QStringLiteral("- no %1: a tabela %2 tem %3 colunas e a do %4, %5; %6 %7")
                        .arg(kTargetSide, t.table)
                        .arg(target.size())
                        .arg(kSourceSide)
                        .arg(source.size())
                        .arg(lacking.size() == 1 ? QStringLiteral("falta a coluna")
                                                 : QStringLiteral("faltam as colunas"),
                             lacking.join(QStringLiteral(", ")));
    }

    const QStringList& missing() const { return missing_; }

private:
    QStringList missing_;
};

// How many other connections a refusal names one by one; the rest are counted.
constexpr int kAttachmentsNamed = 3;

// The purge empties tables that another program may be reading or changing: a row it holds
// would stop the purge half-way, and what it writes meanwhile would be mixed with the import.
// The program's own attachment to the target is not another.
void requireTargetAlone(Connection& target) {
    const QList<OtherAttachment> others = otherAttachments(target);
    if (others.isEmpty()) return;
    if (others.size() == 1) {
        throw AppError(QStringLiteral("O banco a ser atualizado está em uso por outra conexão "
                                      "(%1): feche-a antes de importar.")
                           .arg(describeAttachment(others.constFirst())));
    }
    QStringList named;
    for (qsizetype i = 0; i < others.size() && i < kAttachmentsNamed; ++i)
        named << describeAttachment(others[i]);
    QString list = named.join(QStringLiteral("; "));
    if (others.size() > kAttachmentsNamed)
        list += QStringLiteral("; e mais %1").arg(others.size() - kAttachmentsNamed);
    throw AppError(QStringLiteral("O banco a ser atualizado está em uso por outras %1 conexões "
                                  "(%2): feche-as antes de importar.")
                       .arg(others.size())
                       .arg(list));
}

}  // namespace

void checkBeforePurge(StepContext& step) {
    Check check;
    const bool source =
        check.connection(step.source, kSourceSide, QStringLiteral("Banco com as informações."));
    const bool target =
        check.connection(step.target, kTargetSide, QStringLiteral("Banco a ser atualizado."));
    // One database in both fields would be purged, then copied from its emptied self.
    if (source && target && sameDatabase(step.source, step.target)) {
        throw AppError(
            QStringLiteral("A importação não foi iniciada e nenhum banco foi alterado: os campos "
                           "\"Banco com as informações.\" e \"Banco a ser atualizado.\" levam "
                           "ao mesmo banco de dados (%1). A importação esvaziaria esse banco e "
                           "depois copiaria dele mesmo, já vazio. Escolha em \"Banco a ser "
                           "atualizado.\" o banco que deve receber os registros.")
                .arg(serverDatabaseName(step.target)));
    }
    if (target) requireTargetAlone(step.target);
    const QString table = QStringLiteral("tabela");
    const QString view = QStringLiteral("visão");

    // The columns of every table the steps copy from the source.
    QMap<QString, QStringList> sourceColumns;
    if (source) {
        for (const ImportStep& s : importSteps()) {
            if (!s.copiesSource) continue;
            if (auto have = check.columnsOf(step.source, kSourceSide, table, s.table))
                sourceColumns.insert(s.table, *have);
        }
        const QString& name = tables::VW_GORGAOUNIDADE;
        if (auto have = check.columnsOf(step.source, kSourceSide, view, name))
            check.requireColumns(*have, kViewColumns, kSourceSide, view, name);
    }
    if (target) {
        // Every table the purge empties, the copied ones among them.
        for (const QString& name : purgedTables()) {
            const std::optional<QStringList> have =
                check.columnsOf(step.target, kTargetSide, table, name);
            if (!have) continue;
            if (const auto copied = sourceColumns.constFind(name); copied != sourceColumns.cend())
                check.requirePositions(stepFilling(name), *copied, *have);
        }
        const QString& name = tables::GORGAOUNIDADE;
        if (auto have = check.columnsOf(step.target, kTargetSide, table, name))
            check.requireColumns(*have, kOrgUnitColumns, kTargetSide, table, name);
    }
    if (check.missing().isEmpty()) return;
    throw AppError(
        QStringLiteral("A importação não foi iniciada e o banco a ser atualizado não foi "
                       "alterado. Falta:\n") +
        check.missing().join(u'\n'));
}

}  // namespace patrimonio
