/*
 * Holds the rows a query returns and lets a caller browse them, edit them and write the changes
 * back. Impl::open builds one Field per output column and takes in the raw fetched rows; a row
 * that is inserted or edited again is packed (a flags byte, then tagged values), while a row
 * edited in place gets a RowExtra in `extras`, whose `orig` keeps the values as read. Each post
 * adds one Change to the log at most; applyUpdates hands the log to the sender through ChangeLog,
 * then clears the changes that were written and keeps the refused ones. BLOB values are fetched
 * lazily: from a live cursor's snapshot by id when there is one, else by a SELECT that finds the
 * row by its values as read.
 */
#include "db/RecordSet.h"

#include "core/Errors.h"
#include "core/Text.h"
#include "db/BlobFetch.h"
#include "db/ChangeSender.h"
#include "db/ComputedColumns.h"
#include "db/RecordSetImpl.h"
#include "db/RowSource.h"

namespace patrimonio {

using namespace Firebird;
using namespace detail;

// Forgets the columns and prepared statements as well as the rows; Close calls it, and so does
// load when filling fails.
void RecordSet::Impl::clear() {
    sender.dropStatements();
    fields.clear();
    layout = {};
    columns.clear();
    byName.clear();
    clearRows();
}

// Drops every row and every piece of edit state (buffer, pending changes, refusal, snapshot) but
// keeps the fields, so the same columns can take new rows.
void RecordSet::Impl::clearRows() {
    sender.allowPackets();
    rows.clear();
    extras.clear();
    current = kNoRow;
    buffer.reset();
    insertBefore = kNoRow;
    changes.clear();
    refusal.reset();
    snapshot.reset();
}

void RecordSet::Impl::open(detail::RowSource& source) {
    fb::Status st;
    ITransaction* tra = source.transaction();
    IMessageMetadata* out = source.metadata();
    const unsigned n = out->getCount(&st);
    // A statement whose output has no columns, such as an UPDATE, cannot fill a record set.
    if (n == 0) throw AppError(QStringLiteral("O comando SQL não devolve linhas"));
    layout = MessageLayout::of(out);
    for (unsigned i = 0; i < n; ++i) {
        auto f = std::unique_ptr<Field>(new Field(self, static_cast<int>(i)));
        const codec::ColumnType& t = layout.types[i];
        const QString relation = QString::fromUtf8(out->getRelation(&st, i));
        const QString column = QString::fromUtf8(out->getField(&st, i));
        f->name_ = QString::fromUtf8(out->getAlias(&st, i));
        if (f->name_.isEmpty()) f->name_ = column;
        f->type_ = codec::fieldTypeOf(t);
        f->scale_ = t.scale;
        f->size_ = static_cast<int>(t.length);
        f->required_ = !out->isNullable(&st, i);
        // A column without a table or a column name (an expression) or a computed one cannot be
        // written; `columns` then holds an empty name, and both the write-back and the WHERE skip
        // that index.
        f->readOnly_ = relation.isEmpty() || column.isEmpty() ||
                       computedColumns(conn(), tra, relation).contains(column);
        columns.push_back(f->readOnly_ ? QString() : column);
        // With two columns of the same name, lookup by name finds the first; names are kept in
        // upper case so that lookups ignore case.
        if (!byName.contains(f->name_.toUpper()))
            byName.insert(f->name_.toUpper(), static_cast<int>(i));
        fields.push_back(std::move(f));
    }
    // Each raw row takes `layout.length` bytes; the source is finished once every row has been
    // fetched.
    rows.fetch(layout.length, [&](unsigned char* row) { return source.fetch(row); });
    source.finish();
}

// ---- rows -------------------------------------------------------------------------------

unsigned char* RecordSet::Impl::pack(const RowExtra& x, unsigned char flags) {
    // The packed row is a flags byte followed by each field's tag and value; `rows` stores it and
    // the stored bytes stand for the row.
    return rows.keep(packing.pack(x.cur, x.assigned, flags));
}

void RecordSet::Impl::releaseBlobs(std::uint32_t row) {
    // Only packed rows hold BLOB values of their own; raw fetched rows carry only ids.
    if (!rows.isNew(row) || !rows.data(row)) return;
    packing.releaseBlobs(rows.data(row));
}

void RecordSet::Impl::forgetBlobs(std::uint32_t row) {
    // A packed row that has been written and is neither pending nor cached in `extras` gives up
    // its BLOBs, which are fetched again when read; a pending or unwritten row keeps them, since
    // they are the only copy.
    if (!rows.isNew(row) || extras.count(row)) return;
    const unsigned char flags = rows.data(row)[0];
    if ((flags & detail::kPending) || !(flags & detail::kInDatabase)) return;
    releaseBlobs(row);
}

Value RecordSet::Impl::heldValue(std::uint32_t row, int i) const {
    if (rows.isNew(row)) return packing.field(rows.data(row), i, nullptr);
    // A raw row holds only a BLOB's id, so a BLOB column reads as null here; readAt and loadBlobs
    // fetch the value itself.
    if (isBlob(i)) return {};
    return layout.read(rows.data(row), i);
}

std::unique_ptr<RowExtra> RecordSet::Impl::materialize(std::uint32_t row) const {
    auto x = std::make_unique<RowExtra>();
    x->cur.reserve(fields.size());
    x->assigned.assign(fields.size(), 0);
    // `fromRaw` marks a plain copy of the stored row, which leaveRow may throw away because it
    // holds no change.
    x->fromRaw = true;
    bool blobsHere = true;
    if (rows.isNew(row)) {
        const unsigned char flags = rows.data(row)[0];
        x->pending = (flags & detail::kPending) != 0;
        x->inDatabase = (flags & detail::kInDatabase) != 0;
        const unsigned char* p = rows.data(row) + 1;
        for (int i = 0; i < count(); ++i) {
            unsigned char tag = 0;
            x->cur.push_back(packing.read(p, i, &tag));
            if (tag == detail::kBlobElsewhere) blobsHere = false;
            // Assigned flags are rebuilt only for a pending insert, whose tags say which fields it
            // will name; an edited row's flags live in its RowExtra.
            if (x->pending && !x->inDatabase) x->assigned[i] = tag != detail::kUnassigned;
        }
    } else {
        for (int i = 0; i < count(); ++i) {
            x->cur.push_back(heldValue(row, i));
            // The BLOBs of a raw row are always fetched elsewhere, so a copy of one starts with
            // its BLOBs unloaded.
            if (isBlob(i)) blobsHere = false;
        }
    }
    x->blobsLoaded = blobsHere;
    return x;
}

QList<sql::WhereColumn> RecordSet::Impl::whereOf(const std::vector<Value>& asRead,
                                                 std::vector<Param>* params) const {
    QList<sql::WhereColumn> where;
    for (int i = 0; i < count(); ++i) {
        // One WHERE column for each writable, comparable column; a null one takes IS NULL and no
        // parameter. Example: A = 5 and B null give {A, false}, {B, true} and the single parameter
        // 5.
        if (columns[i].isEmpty() || !layout.types[i].kind->comparable(layout.types[i])) continue;
        where.push_back({columns[i], asRead[i].isNull()});
        if (!asRead[i].isNull() && params) params->push_back({asRead[i], name(i)});
    }
    return where;
}

void RecordSet::Impl::loadBlobs(RowExtra& x, std::uint32_t row) {
    if (x.blobsLoaded) return;
    if (!x.inDatabase) {
        x.blobsLoaded = true;
        return;
    }
    QStringList blobNames;
    std::vector<int> blobFields;
    for (int i = 0; i < count(); ++i)
        if (isBlob(i) && !columns[i].isEmpty() && (x.blobGiven.empty() || !x.blobGiven[i])) {
            blobNames << columns[i];
            blobFields.push_back(i);
        }
    if (blobFields.empty()) {
        x.blobsLoaded = true;
        return;
    }
    if (blobsFromSnapshot(x, blobFields, row)) return;
    std::vector<Param> params;
    // Falls back to finding the row again by its values as read (`asRead`) in the table that the
    // command selects from.
    const QString text = sql::blobSelectText(sql::tableOfSelect(self.commandText_), blobNames,
                                             whereOf(x.asRead(), &params));
    std::vector<FieldType> blobTypes;
    for (const int f : blobFields) blobTypes.push_back(fields[f]->type_);
    takeBlobs(x, blobFields, fetchBlobsByValues(conn(), text, params, blobTypes));
}

// A page of a cursor still open reads its BLOBs by their ids in the cursor's snapshot: one
// round trip fewer than finding the row again, and a row that another program changed since
// the snapshot still gives the photo it had when it was read.
bool RecordSet::Impl::blobsFromSnapshot(RowExtra& x, const std::vector<int>& blobFields,
                                        std::uint32_t row) {
    const std::shared_ptr<RowCursor::State> cursor = snapshot.lock();
    if (!cursor || !cursor->transaction()) return false;
    const unsigned char* raw = rowData(row);
    // The BLOB ids are in the raw row, so a packed row, which has no raw bytes, cannot use the
    // snapshot.
    if (!raw) return false;
    takeBlobs(x, blobFields, readBlobsById(conn(), cursor->transaction(), raw, layout, blobFields));
    return true;
}

void RecordSet::Impl::takeBlobs(RowExtra& x, const std::vector<int>& blobFields,
                                const std::vector<Value>& got) {
    for (size_t k = 0; k < blobFields.size(); ++k) {
        const int f = blobFields[k];
        // A BLOB the user has already assigned keeps the new value; `got` is in the same order as
        // `blobFields`. `orig` takes the fetched value so that a later UPDATE finds the row by
        // what it held.
        if (!x.assigned[f]) x.cur[f] = got[k];
        if (!x.orig.empty()) x.orig[f] = got[k];
    }
    x.blobsLoaded = true;
}

bool RecordSet::Impl::editing() const {
    return self.state_ == State::Inserting || self.state_ == State::Editing;
}

Value RecordSet::Impl::read(int i) {
    if (editing()) {
        // While editing, a BLOB is fetched into the buffer the first time it is read, unless it
        // has been assigned.
        if (isBlob(i) && !buffer->assigned[i]) loadBlobs(*buffer, current);
        return buffer->cur[i];
    }
    return readAt(current, i);
}

// Reads a field of any row without moving to it; kNoRow reads as null.
Value RecordSet::Impl::readAt(std::uint32_t row, int i) {
    if (row == kNoRow) return {};
    RowExtra* x = extraOf(row);
    if (isBlob(i)) {
        if (!x) {
            unsigned char tag = detail::kUnassigned;
            if (rows.isNew(row)) {
                Value v = packing.field(rows.data(row), i, &tag);
                // A packed row that holds the BLOB itself returns it without creating a RowExtra.
                if (tag != detail::kBlobElsewhere) return v;
            }
            // Otherwise the row is copied into `extras`, so the fetched BLOBs stay cached while
            // the row is current.
            x = extras.emplace(row, materialize(row)).first->second.get();
        }
        loadBlobs(*x, row);
    }
    if (x) return x->cur[i];
    return heldValue(row, i);
}

// Answers without fetching a BLOB whenever the stored row can tell: a packed row's tag, or a raw
// row's null indicator. Only when it cannot does it fall back to read, which fetches.
bool RecordSet::Impl::isNull(int i) {
    if (editing()) {
        if (isBlob(i) && !buffer->blobsLoaded && !buffer->assigned[i]) loadBlobs(*buffer, current);
        return buffer->cur[i].isNull();
    }
    if (current == kNoRow) return true;
    const RowExtra* x = extraOf(current);
    if (x && (!isBlob(i) || x->blobsLoaded)) return x->cur[i].isNull();
    if (!x && isBlob(i)) {
        if (rows.isNew(current)) {
            unsigned char tag = detail::kUnassigned;
            packing.field(rows.data(current), i, &tag);
            if (tag != detail::kBlobElsewhere) return tag != detail::kValue;
        } else {
            if (layout.isNull(rows.data(current), i)) return true;
        }
    }
    if (!x && !isBlob(i)) return heldValue(current, i).isNull();
    return read(i).isNull();
}

void RecordSet::Impl::assign(int i, const Value& v) {
    if (!editing())
        throw AppError(
            QStringLiteral("O conjunto de registros não está em edição nem em inclusão"));
    // The value is converted to the column's type when it is assigned, so a conversion error is
    // raised here and not at write-back.
    Value converted = codec::convert(v, layout.types[i], name(i));
    buffer->cur[i] = std::move(converted);
    // The assigned mark decides which columns post and the write-back name.
    buffer->assigned[i] = 1;
}

// ---- moving and posting ----------------------------------------------------------------

void RecordSet::Impl::leaveRow() {
    // Called before the current row changes. A pending RowExtra stays because it holds the change.
    // A plain copy goes. A written edit sheds its BLOB values and `orig`, so they are fetched
    // again on the next read.
    if (current == kNoRow) return;
    const auto it = extras.find(current);
    if (it == extras.end()) {
        forgetBlobs(current);
        return;
    }
    RowExtra& x = *it->second;
    if (x.pending) return;
    if (x.fromRaw) {
        extras.erase(it);
        forgetBlobs(current);
        return;
    }
    if (x.inDatabase && x.blobsLoaded) {
        for (int i = 0; i < count(); ++i)
            if (isBlob(i)) x.cur[i] = Value();
        x.orig.clear();
        x.blobsLoaded = false;
        x.blobGiven.clear();
    }
}

void RecordSet::Impl::checkRequired() {
    for (int i = 0; i < count(); ++i) {
        const Field& f = *fields[i];
        // Only writable NOT NULL columns are checked, and isNull reads the buffer, because post
        // runs while still editing.
        if (f.required_ && !f.readOnly_ && isNull(i))
            throw AppError(QStringLiteral("Field '%1' must have a value").arg(f.name_));
    }
}

void RecordSet::Impl::post() {
    if (!editing()) return;
    checkRequired();
    // The buffer leaves and the state returns to Browsing before anything is written, so a post
    // with nothing assigned also ends the edit.
    std::unique_ptr<RowExtra> x = std::move(buffer);
    const bool inserting = self.state_ == State::Inserting;
    self.state_ = State::Browsing;
    if (!x->anyAssigned()) {
        // Nothing to write: an empty new row would only be refused by the database.
        return;
    }
    if (inserting) {
        // The new row is packed as pending and linked before `insertBefore` (the current row after
        // Insert, kNoRow after Append), then becomes current.
        current = rows.link(pack(*x, detail::kPending), insertBefore);
        changes.push_back({true, current});
        self.eof_ = false;
        return;
    }
    if (pendingInsert(current)) {
        // A new row edited again before it was written: it stays one INSERT, now naming the
        // fields of both edits.
        std::vector<unsigned char> tags(fields.size());
        // The tags of the earlier edit are merged into this one's flags. Example: the first edit
        // set field 0 and this one sets field 2, so the INSERT names both.
        packing.tags(rows.data(current), tags.data());
        for (int i = 0; i < count(); ++i)
            if (tags[i] != detail::kUnassigned) x->assigned[i] = 1;
        releaseBlobs(current);
        rows.setData(current, pack(*x, detail::kPending));
        return;
    }
    auto& slot = extras[current];
    if (!slot) slot = materialize(current);
    RowExtra& target = *slot;
    // `orig` is saved once, at the first edit of a written row, so that the WHERE of the UPDATE
    // uses the values as read and not those of an earlier edit.
    if (!target.pending && target.orig.empty()) target.orig = target.cur;
    target.cur = std::move(x->cur);
    // Assigned flags build up across edits of the same pending row, and the row enters the change
    // log only once.
    for (int i = 0; i < count(); ++i) target.assigned[i] |= x->assigned[i];
    if (x->blobsLoaded && !target.blobsLoaded) {
        // The buffer fetched the BLOBs: those read become the values as read too.
        for (int i = 0; i < count(); ++i)
            if (isBlob(i) && !x->assigned[i] && !target.orig.empty())
                target.orig[i] = target.cur[i];
    }
    target.blobsLoaded = x->blobsLoaded || target.blobsLoaded;
    target.fromRaw = false;
    if (!target.pending) {
        target.pending = true;
        changes.push_back({!target.inDatabase, current});
    }
}

// Moving, inserting or editing while a row is being edited posts it when something was assigned
// and cancels it otherwise.
void RecordSet::Impl::finishRow() {
    if (!editing()) return;
    if (buffer->anyAssigned()) {
        post();
    } else {
        cancel();
    }
}

void RecordSet::Impl::cancel() {
    buffer.reset();
    if (editing()) self.state_ = State::Browsing;
    if (rows.count() == 0) self.eof_ = true;
}

void RecordSet::Impl::startInsert() {
    finishRow();
    leaveRow();
    buffer = std::make_unique<RowExtra>();
    buffer->cur.assign(fields.size(), Value());
    buffer->assigned.assign(fields.size(), 0);
    buffer->inDatabase = false;
    // A new row has no BLOBs in the database, so it is marked loaded and a read never tries to
    // fetch one.
    buffer->blobsLoaded = true;
    insertBefore = kNoRow;
    self.state_ = State::Inserting;
}

void RecordSet::Impl::startEdit() {
    finishRow();
    // Editing an empty set starts an insert instead.
    if (rows.count() == 0) {
        startInsert();
        return;
    }
    const RowExtra* held = extraOf(current);
    auto x = held ? std::make_unique<RowExtra>(*held) : materialize(current);
    // The buffer starts as a copy of the row with no field assigned; post then merges only what
    // this edit assigned.
    x->assigned.assign(fields.size(), 0);
    buffer = std::move(x);
    self.state_ = State::Editing;
}

// ---- write-back --------------------------------------------------------------------------

namespace {

// The change log as the sender asks for it.
class ChangeLog final : public PendingChanges {
public:
    // Reads the change log on every call instead of copying it; it keeps references to the Impl
    // and the table name, so it lives only as long as the send that takes it.
    ChangeLog(const RecordSet::Impl& recordSet, const QString& table)
        : rs_(recordSet), table_(table) {}
    size_t size() const override { return rs_.changes.size(); }
    bool isInsert(size_t k) const override { return rs_.changes[k].insert; }
    std::string namedFields(size_t k) const override { return rs_.namedFields(rs_.changes[k]); }
    QString statement(size_t k, std::vector<Param>* params) const override {
        return rs_.statementOf(rs_.changes[k], table_, params);
    }
    void values(size_t k, const std::vector<int>& named,
                std::vector<Param>* params) const override {
        const std::unique_ptr<RowExtra> x = rs_.changedRow(rs_.changes[k]);
        for (int i : named) params->push_back({x->cur[i], rs_.name(i)});
    }

private:
    const RecordSet::Impl& rs_;
    const QString& table_;
};

}  // namespace

// Returns a copy. A row with no RowExtra, such as a pending insert that is still packed, is
// rebuilt from its bytes.
std::unique_ptr<RecordSet::Impl::RowExtra> RecordSet::Impl::changedRow(const Change& ch) const {
    const auto it = extras.find(ch.row);
    if (it != extras.end()) return std::make_unique<RowExtra>(*it->second);
    return materialize(ch.row);
}

// Parameters go in statement order: the assigned values first, then, for an UPDATE, the non-null
// values as read for the WHERE. Returns an empty text when no writable column was assigned.
QString RecordSet::Impl::statementOf(const Change& ch, const QString& table,
                                     std::vector<Param>* params) const {
    const std::unique_ptr<RowExtra> x = changedRow(ch);
    QStringList names;
    for (int i = 0; i < count(); ++i) {
        if (!x->assigned[i] || columns[i].isEmpty()) continue;
        names << columns[i];
        if (params) params->push_back({x->cur[i], name(i)});
    }
    if (names.isEmpty()) return {};
    if (ch.insert) return sql::insertText(table, names);
    const QList<sql::WhereColumn> where = whereOf(x->asRead(), params);
    return sql::updateText(table, names, where);
}

QString RecordSet::Impl::tableName() const {
    const QString table = sql::tableOfSelect(self.commandText_);
    if (table.isEmpty())
        throw AppError(QStringLiteral("Não foi possível achar a tabela a atualizar em: ") +
                       self.commandText_);
    return table;
}

// One character per field, '1' when the change names that writable column. Example: fields 1 and 2
// assigned out of four give "0110".
std::string RecordSet::Impl::namedFields(const Change& ch) const {
    std::string mask(static_cast<size_t>(count()), '0');
    if (const RowExtra* x = extraOf(ch.row)) {
        for (int i = 0; i < count(); ++i)
            if (x->assigned[i] && !columns[i].isEmpty()) mask[i] = '1';
        return mask;
    }
    std::vector<unsigned char> tags(static_cast<size_t>(count()));
    packing.tags(rows.data(ch.row), tags.data());
    for (int i = 0; i < count(); ++i)
        if (tags[i] != kUnassigned && !columns[i].isEmpty()) mask[i] = '1';
    return mask;
}

int RecordSet::Impl::applyUpdates(int maxErrors) {
    finishRow();
    refusal.reset();
    sender.startWriteBack();
    if (changes.empty()) return 0;
    const QString table = tableName();
    self.connection_->Open();
    Connection::Impl& c = conn();
    // When the connection has no active transaction, this call opens its own and commits it or
    // rolls it back before returning.
    std::optional<fb::Transaction> own;
    ITransaction* tra = c.activeTransaction;
    if (!tra) {
        own.emplace(c.begin(false));
        tra = own->get();
    }
    const Sent sent = sender.send(tra, table, columns, ChangeLog(*this, table), maxErrors);
    if (sent.refusedCount > 0) {
        // Only the first refused change is described, with its first field's value so that the row
        // can be recognised.
        const std::unique_ptr<RowExtra> x = changedRow(changes[sent.firstRefused]);
        Refusal f;
        f.changeIndex = static_cast<int>(sent.firstRefused);
        f.message = sent.message;
        f.sqlState = sent.sqlState;
        f.firstColumn = x->cur.empty() ? Value() : x->cur[0];
        refusal = f;
    }
    // A stopped send rolls back only a transaction of its own; in a transaction that belongs to
    // the caller, undoing it is the caller's task.
    if (sent.stopped) {
        // Undo the whole call; the change log stays exactly as it was.
        if (own) own->rollback();
        return sent.refusedCount;
    }
    if (own) own->commit();
    if (sent.refusedCount == 0) sender.allowPackets();
    std::vector<Change> kept;
    // Refused changes stay in the log in their order, to be sent again. Each written one clears
    // its pending state and its values as read.
    for (size_t k = 0; k < changes.size(); ++k) {
        if (sent.refused[k]) {
            kept.push_back(changes[k]);
            continue;
        }
        const std::uint32_t row = changes[k].row;
        if (RowExtra* x = extraOf(row)) {
            x->pending = false;
            x->inDatabase = true;
            x->orig.clear();
            std::fill(x->assigned.begin(), x->assigned.end(), 0);
        }
        if (rows.isNew(row)) {
            // The flags byte now says only "in the database", so a later edit of the row becomes
            // an UPDATE.
            rows.data(row)[0] = kInDatabase;
            // A written row keeps its values; its BLOBs are fetched again if read.
            if (row != current) forgetBlobs(row);
        }
    }
    changes = std::move(kept);
    if (refusal) {
        for (size_t k = 0, n = 0; k < sent.refused.size(); ++k)
            if (sent.refused[k]) {
                refusal->changeIndex = static_cast<int>(n);
                break;
            } else {
                ++n;
            }
    }
    return sent.refusedCount;
}

// Withdraws a change not yet written. An insert removes its row, and the current row moves to the
// next one, or to the previous one when there is no next. An update returns the row to its values
// as read.
void RecordSet::Impl::dropChange(int index) {
    if (index < 0 || index >= static_cast<int>(changes.size()))
        throw AppError(QStringLiteral("Não há alteração pendente de número %1").arg(index));
    const Change ch = changes[static_cast<size_t>(index)];
    changes.erase(changes.begin() + index);
    if (ch.insert) {
        // The new row never reached the database: it goes as if it had been cancelled.
        releaseBlobs(ch.row);
        extras.erase(ch.row);
        if (current == ch.row)
            current = rows.next(ch.row) != kNoRow ? rows.next(ch.row) : rows.prev(ch.row);
        rows.unlink(ch.row);
        if (rows.count() == 0) {
            current = kNoRow;
            self.eof_ = true;
        }
    } else if (RowExtra* x = extraOf(ch.row)) {
        x->pending = false;
        std::fill(x->assigned.begin(), x->assigned.end(), 0);
        if (!x->orig.empty()) {
            x->cur = std::move(x->orig);
            x->orig.clear();
        }
    }
    refusal.reset();
}

// ---- RecordSet -------------------------------------------------------------------------

RecordSet::RecordSet(Connection& connection)
    : connection_(&connection), impl_(std::make_unique<Impl>(*this)) {}

RecordSet::~RecordSet() = default;

void RecordSet::setCommandText(const QString& sql) {
    commandText_ = sql;
}

// Reopening closes first, so the rows of the earlier command never mix with the new ones.
void RecordSet::Open() {
    if (active()) Close();
    connection_->Open();
    load([&] {
        detail::QueryRows rows(ConnectionInside::of(*connection_), toWin1252(commandText_));
        impl_->open(rows);
    });
}

void RecordSet::openPage(RowCursor& cursor, int rows) {
    if (&cursor.connection() != connection_)
        throw AppError(QStringLiteral("O cursor pertence a outra conexão"));
    if (active()) Close();
    commandText_ = cursor.sql();
    load([&] {
        detail::CursorPage page(cursor.state(), rows);
        impl_->open(page);
        // The cursor's state is held weakly, so BLOBs are read in its transaction only while the
        // cursor is still alive; blobsFromSnapshot falls back to a query otherwise.
        impl_->snapshot = cursor.shared();
    });
}

// A failed fill clears everything and rethrows, and the state changes only after success, so a
// failure never leaves a half-filled set open.
void RecordSet::load(const std::function<void()>& fill) {
    try {
        ConnectionInside::of(*connection_).guarded(fill);
    } catch (...) {
        impl_->clear();
        throw;
    }
    state_ = State::Browsing;
    impl_->current = impl_->rows.head();
    eof_ = impl_->rows.count() == 0;
}

void RecordSet::Close() {
    impl_->clear();
    state_ = State::Closed;
    eof_ = true;
}

namespace {
[[noreturn]] void closedError() {
    throw AppError(
        QStringLiteral("Esta operação não pode ser feita num conjunto de registros fechado"));
}
}  // namespace

void RecordSet::emptyDataSet() {
    if (!active()) closedError();
    impl_->clearRows();
    state_ = State::Browsing;
    eof_ = true;
}

void RecordSet::First() {
    if (!active()) closedError();
    impl_->finishRow();
    impl_->leaveRow();
    impl_->current = impl_->rows.head();
    eof_ = impl_->rows.count() == 0;
}

void RecordSet::Next() {
    if (!active()) closedError();
    impl_->finishRow();
    // At the last row Next sets eof but stays on that row, so the last row can still be read.
    if (impl_->current == kNoRow || impl_->current == impl_->rows.tail()) {
        eof_ = true;
        return;
    }
    impl_->leaveRow();
    impl_->current = impl_->rows.next(impl_->current);
    eof_ = false;
}

int RecordSet::RecordCount() const {
    return impl_->rows.count();
}

int RecordSet::fieldCount() const {
    return impl_->count();
}

Field& RecordSet::Fields(int index) {
    if (index < 0 || index >= impl_->count())
        throw AppError(QStringLiteral("Índice fora dos limites da lista (%1)").arg(index));
    return *impl_->fields[index];
}

Field* RecordSet::findField(const QString& name) {
    // Lookup is case-insensitive; the first column of a duplicated name wins.
    const auto it = impl_->byName.constFind(name.toUpper());
    return it == impl_->byName.constEnd() ? nullptr : impl_->fields[*it].get();
}

Field& RecordSet::FieldByName(const QString& name) {
    Field* f = findField(name);
    if (!f) throw AppError(QStringLiteral("Campo '%1' não encontrado").arg(name));
    return *f;
}

void RecordSet::Append() {
    if (!active()) closedError();
    impl_->startInsert();
    eof_ = false;
}

void RecordSet::Insert() {
    if (!active()) closedError();
    impl_->startInsert();
    // Set after startInsert, which resets `insertBefore`, so post links the new row before the row
    // that was current.
    impl_->insertBefore = impl_->current;
    eof_ = false;
}

void RecordSet::giveBlob(int index, const Value& value) {
    if (!active()) closedError();
    Impl& d = *impl_;
    if (index < 0 || index >= fieldCount() || !d.isBlob(index)) (void)Fields(index);
    // Ignored while editing and on a row without raw bytes; the value only fills a BLOB that would
    // otherwise be fetched, and loadBlobs then skips it.
    if (d.editing() || !d.rowData(d.current)) return;
    detail::RowExtra* x = d.extraOf(d.current);
    if (!x) x = d.extras.emplace(d.current, d.materialize(d.current)).first->second.get();
    if (x->blobsLoaded) return;
    if (x->blobGiven.empty()) x->blobGiven.assign(d.count(), 0);
    x->blobGiven[index] = 1;
    if (!x->assigned[index]) x->cur[index] = value;
    // An assigned value keeps priority over the supplied one, but `orig` takes it so that a later
    // UPDATE finds the row.
    if (!x->orig.empty()) x->orig[index] = value;
}

Value RecordSet::valueAhead(int ahead, int index) {
    if (!active()) closedError();
    if (index < 0 || index >= fieldCount()) (void)Fields(index);  // raises: out of range
    // Walks `ahead` rows from the current one without moving; 0 reads the current row, and walking
    // past the last row gives null.
    if (ahead < 0) return {};
    std::uint32_t row = impl_->current;
    for (int k = 0; k < ahead && row != detail::kNoRow; ++k) row = impl_->rows.next(row);
    return impl_->readAt(row, index);
}

void RecordSet::Edit() {
    if (!active()) closedError();
    impl_->startEdit();
}

void RecordSet::Post() {
    if (!active()) closedError();
    impl_->post();
}

void RecordSet::cancel() {
    impl_->cancel();
}

int RecordSet::ApplyUpdates(int MaxErrors) {
    if (!active()) closedError();
    return ConnectionInside::of(*connection_).watch([&] { return impl_->applyUpdates(MaxErrors); });
}

int RecordSet::pendingCount() const {
    return static_cast<int>(impl_->changes.size());
}

int RecordSet::lastWriteBackStatements() const {
    return impl_->sender.statementsSent();
}

const std::optional<Refusal>& RecordSet::lastRefusal() const {
    return impl_->refusal;
}

void RecordSet::dropPendingChange(int changeIndex) {
    impl_->dropChange(changeIndex);
}

QString RecordSet::pendingStatementText(int changeIndex) const {
    if (changeIndex < 0 || changeIndex >= static_cast<int>(impl_->changes.size()))
        throw AppError(QStringLiteral("Não há alteração pendente de número %1").arg(changeIndex));
    // Without a parameter list, only the statement's text is built.
    return impl_->statementOf(impl_->changes[changeIndex], impl_->tableName(), nullptr);
}

}  // namespace patrimonio
