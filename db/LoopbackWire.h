#pragma once
// The wire to a server on this machine goes unencrypted. On the loopback the encryption
// protects nothing (only root can read the loopback, and root reads the database files too),
// yet it was most of a photo's read through the server. A server may still require it
// (Firebird's default for a server, WireCrypt = Required): it refuses the plain attempt with one
// error code, and then the attachment is made encrypted, as the client's default makes it,
// without a word to the operator. Any other failure is the attachment's own.

#include <QString>

#include "core/Errors.h"

namespace patrimonio::loopbackWire {

// The line of the client's configuration (isc_dpb_config, isc_spb_config) that asks for no
// encryption on one attachment.
inline constexpr char kUnencrypted[] = "WireCrypt = Disabled";

// Whether `server` ("127.0.0.1/3052", "localhost") is this machine itself over the loopback.
bool isLoopback(const QString& server);

// Whether an attachment asked without encryption was refused because the server requires it.
bool refusedUnencrypted(const DatabaseError& error);

// Attaches to `server` (never empty: a bare path reaches no wire) through `attach(config)`,
// which puts `config`, when not null, into its parameter block as isc_dpb_config or
// isc_spb_config and raises DatabaseError when the client refuses.
template <class Attach>
void attach(const QString& server, Attach&& attach) {
    if (!isLoopback(server)) return attach(nullptr);
    try {
        attach(kUnencrypted);
    } catch (const DatabaseError& e) {
        if (!refusedUnencrypted(e)) throw;
        attach(nullptr);
    }
}

}  // namespace patrimonio::loopbackWire
