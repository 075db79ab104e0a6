/*
 * Builds throw-away record sets on Con_Velho, opening them only when asked and turning a failure
 * to open into a null result.
 */
#include "db/DataModule.h"

#include "core/Errors.h"
#include "core/Text.h"

namespace patrimonio {

DataModule::DataModule() = default;

std::unique_ptr<RecordSet> DataModule::SqlDinamicoCDS(const QString& Sql, const QString& Op,
                                                      std::optional<DatabaseError>* failure) {
    auto cds = std::make_unique<RecordSet>(Con_Velho);
    cds->setCommandText(Sql);
    // Blank text, or any letter but O in either case, returns the record set unopened, so nothing
    // can fail.
    if (trimmed(Sql).isEmpty() || Op.toUpper() != QStringLiteral("O")) return cds;
    try {
        cds->Open();
    } catch (const DatabaseError& e) {
        if (failure) *failure = e;
        return nullptr;
    } catch (const AppError&) {
        return nullptr;
    }
    return cds;
}

}  // namespace patrimonio
