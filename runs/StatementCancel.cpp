#include "runs/StatementCancel.h"

namespace patrimonio {

// Connection::cancel is the one call of a connection made from another thread; the client
// takes it beside a running call, and the connection keeps its attachment for the length of it.
void StatementCancel::cancel() {
    state_.change([&](State& s) {
        if (!s.open) return;
        if (!s.pending.isValid()) s.pending.start();
        if (s.pending.elapsed() < kGraceMs) return;
        s.sent = true;
        // A statement reached once is failing already; asking again would only meet what the
        // run does after it (its rollback).
        if (!s.reachedSource) s.reachedSource = data_.Con_Novo.cancel();
        if (!s.reachedTarget) s.reachedTarget = data_.Con_Velho.cancel();
    });
}

void StatementCancel::open() {
    state_.change([](State& s) {
        s = State{};
        s.open = true;
    });
}

void StatementCancel::close() {
    const bool sent = state_.change([](State& s) {
        const bool was = s.sent;
        s = State{};
        return was;
    });
    if (!sent) return;
    data_.Con_Novo.forgetCancel();
    data_.Con_Velho.forgetCancel();
}

}  // namespace patrimonio
