#pragma once
// The photos a photo-only pass could not handle, grouped by what kept each one, for the line
// that ends the pass after its totals: "Não tratadas: 2 em PNG (269, 273); 1 JPEG danificado
// (265)." The log lists only each failed photo's code as it comes; this line says why.

#include <QString>
#include <QStringList>
#include <vector>

#include "runs/PhotoOutcome.h"

namespace patrimonio {

class PhotoFailureGroups {
public:
    // A photo that was not recompressed, under its asset's code.
    void add(const CarriedPhoto& photo);
    // A row the database refused at its write-back.
    void addRefusedRow(const QString& code);

    bool empty() const { return groups_.empty(); }
    // The line, groups in the order their first photo came; empty when nothing failed.
    QString line() const;

private:
    struct Group {
        QString singular;  // what one photo of the group is: "JPEG danificado", "em PNG"
        QString plural;
        QStringList codes;
    };
    void addTo(const QString& singular, const QString& plural, const QString& code);

    std::vector<Group> groups_;
};

}  // namespace patrimonio
