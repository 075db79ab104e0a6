#pragma once
// Where a record set takes its rows from when it opens: its own SELECT in a transaction of its
// own, or the next page of a cursor kept open elsewhere (db/RowCursor.h).

#include <QByteArray>

#include "db/ConnectionImpl.h"
#include "db/FbApi.h"
#include "db/RowCursorState.h"

namespace patrimonio {

namespace detail {

class RowSource {
public:
    virtual ~RowSource() = default;
    // The transaction the rows are read in; the catalogue is read in it too.
    virtual Firebird::ITransaction* transaction() = 0;
    virtual Firebird::IMessageMetadata* metadata() = 0;
    // Fills one row's message; false when there are no more rows for this load.
    virtual bool fetch(unsigned char* row) = 0;
    // Called once the rows are loaded.
    virtual void finish() = 0;
};

// A query read whole in a read-only read-committed transaction that ends with the load.
class QueryRows final : public RowSource {
public:
    QueryRows(Connection::Impl& c, const QByteArray& text);
    Firebird::ITransaction* transaction() override { return tra_.get(); }
    Firebird::IMessageMetadata* metadata() override { return out_.get(); }
    bool fetch(unsigned char* row) override;
    void finish() override;

private:
    fb::Transaction tra_;
    fb::Statement stmt_;
    fb::Ref<Firebird::IMessageMetadata> out_;
    fb::Ref<Firebird::IResultSet> rs_;
};

// The next rows of a cursor, at most `rows` of them.
class CursorPage final : public RowSource {
public:
    CursorPage(RowCursor::State& cursor, int rows) : cursor_(cursor), left_(rows) {}
    Firebird::ITransaction* transaction() override { return cursor_.transaction(); }
    Firebird::IMessageMetadata* metadata() override { return cursor_.out.get(); }
    bool fetch(unsigned char* row) override;
    void finish() override {}

private:
    RowCursor::State& cursor_;
    int left_;
};

}  // namespace detail

}  // namespace patrimonio
