#pragma once
// A database another Firebird made: which one, read from the file's header when the file is on
// this computer, else from the engine's refusal, and the way to bring it to this server.

#include <QByteArray>
#include <QString>
#include <optional>

namespace patrimonio {

// The on-disk structure a database file carries: its major number says which engine wrote it.
struct OnDiskStructure {
    int major = 0;
    bool firebird = true;  // false: the header lacks Firebird's mark, InterBase wrote it

    // "Firebird 2.x", "Firebird 4 ou 5", "InterBase"...
    QString madeBy() const;
};

// The structure a database's first page declares (the header page's ODS field); none when the
// bytes are no Firebird or InterBase header.
std::optional<OnDiskStructure> onDiskStructureOfHeader(const QByteArray& firstBytes);
// The same, read from the file at `path`; none when it cannot be read.
std::optional<OnDiskStructure> onDiskStructureOfFile(const QString& path);
// The structure the engine names in its refusal: "unsupported on-disk structure for file ...;
// found 11.0, support 12.2".
std::optional<OnDiskStructure> onDiskStructureInMessage(const QString& message);

// The structure of the database `database` names ("127.0.0.1/3052:/caminho" or a bare path),
// from its header when the file is on this computer and readable, else from the engine's
// `message`.
std::optional<OnDiskStructure> onDiskStructureOf(const QString& database, const QString& message);

// The red field's reason for a database of another version: which Firebird made it and what
// to do, with the commands for this machine. Several lines; the last ends with a full stop.
QString otherVersionReason(const QString& database, const QString& message);

}  // namespace patrimonio
