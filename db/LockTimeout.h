#pragma once
// How long a statement of the program waits for a row that another transaction changed and has
// not committed yet, before it gives up with a lock conflict.
//
// The register's own system commits an edit in well under a second; a row held longer belongs
// to a form left open or a transaction left hanging, which waiting does not end. Thirty seconds
// lets the brief ones pass and still ends the run while the operator watches it. The value
// travels in one byte of the transaction's parameters.

namespace patrimonio {

inline constexpr unsigned char kLockTimeoutSeconds = 30;

}  // namespace patrimonio
