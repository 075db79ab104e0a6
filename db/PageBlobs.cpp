/*
 * Gathers one BLOB field's ids from the current row to the end of a record set, so that each row's
 * bytes can be read later. The reader shares the cursor's snapshot state and holds its own
 * attachment reference, so the ids stay readable in their transaction afterwards.
 */
#include "db/PageBlobs.h"

#include "db/ConnectionImpl.h"
#include "db/RecordSet.h"
#include "db/RecordSetImpl.h"
#include "db/RowCursorState.h"

namespace patrimonio {

struct PageBlobs::State {
    // The snapshot stays open while its BLOBs may be read, even past the cursor's own end.
    std::shared_ptr<RowCursor::State> cursor;
    fb::Ref<Firebird::IAttachment> attachment;  // a reference of this reader's own
    FieldType type = FieldType::BinaryBlob;
    std::vector<std::optional<ISC_QUAD>> ids;
};

PageBlobs::PageBlobs() = default;
PageBlobs::~PageBlobs() = default;
PageBlobs::PageBlobs(PageBlobs&&) noexcept = default;
PageBlobs& PageBlobs::operator=(PageBlobs&&) noexcept = default;

PageBlobs PageBlobs::of(RecordSet& rows, int field) {
    PageBlobs blobs;
    if (!rows.active() || field < 0 || field >= rows.fieldCount()) return blobs;
    RecordSet::Impl& impl = *rows.impl_;
    if (!impl.isBlob(field)) return blobs;
    // lock() gives null once the cursor's state is gone, and then no transaction remains to read
    // the BLOBs in.
    std::shared_ptr<RowCursor::State> cursor = impl.snapshot.lock();
    if (!cursor || !cursor->transaction() || !impl.conn().att()) return blobs;
    auto state = std::make_unique<State>();
    state->cursor = std::move(cursor);
    // The Ref releases what it holds when it goes, so the reference is added first to leave the
    // connection's own reference untouched.
    impl.conn().att()->addRef();
    state->attachment.reset(impl.conn().att());
    state->type = rows.Fields(field).dataType();
    // Walks forward from the current row: three rows left give three entries, with a null row kept
    // as an empty optional.
    for (std::uint32_t row = impl.current; row != detail::kNoRow; row = impl.rows.next(row)) {
        const unsigned char* raw = impl.rowData(row);
        // A row added here has no id to read by: the page is not read ahead.
        if (!raw) return blobs;
        if (impl.layout.isNull(raw, field)) {
            state->ids.emplace_back();
        } else {
            state->ids.emplace_back(impl.layout.blobId(raw, field));
        }
    }
    blobs.state_ = std::move(state);
    return blobs;
}

int PageBlobs::rowCount() const {
    return state_ ? static_cast<int>(state_->ids.size()) : 0;
}

FieldType PageBlobs::type() const {
    return state_ ? state_->type : FieldType::BinaryBlob;
}

bool PageBlobs::isNull(int row) const {
    // An empty reader and any row out of range read as null.
    return !state_ || row < 0 || row >= rowCount() || !state_->ids[row];
}

QByteArray PageBlobs::read(int row) const {
    if (isNull(row)) return {};
    return fb::readBlob(state_->attachment.get(), state_->cursor->transaction(), *state_->ids[row]);
}

}  // namespace patrimonio
