// Prepared statements handed from one record set to another on the same connection.

#include "core/Errors.h"
#include "db/RecordSetImpl.h"

namespace patrimonio {

void RecordSet::takeStatementsFrom(RecordSet& other) {
    if (&other == this) return;
    if (other.connection_ != connection_)
        throw AppError(QStringLiteral("Os conjuntos de registros pertencem a conexões diferentes"));
    // What this one held goes; a packet is keyed by its fields, the same in both.
    impl_->sender.takeStatementsFrom(other.impl_->sender);
}

}  // namespace patrimonio
