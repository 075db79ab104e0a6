#include "runs/PhotoCarrier.h"

#include <exception>

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/Text.h"
#include "db/RecordSet.h"
#include "db/TableNames.h"
#include "photos/JpegRecompressor.h"
#include "photos/PhotoFiles.h"

namespace patrimonio {

namespace {

// The position of the field named exactly `name` among the fields of `rows`; -1 for none.
int columnNamed(RecordSet& rows, const QString& name) {
    int found = -1;
    for (int i = 0; i < rows.fieldCount(); ++i)
        if (rows.Fields(i).FieldName() == name) found = i;
    return found;
}

QString messageOf(const std::exception& e) {
    const auto* app = dynamic_cast<const AppError*>(&e);
    return app ? app->message() : QString::fromLocal8Bit(e.what());
}

}  // namespace

Field* photoColumnOf(RecordSet& rows) {
    const int column = columnNamed(rows, columns::BEM_IMAGEM);
    return column < 0 ? nullptr : &rows.Fields(column);
}

PhotoCarrier::PhotoCarrier(PhotoRules rules, std::optional<int> quality, int workers,
                           RunReport& host)
    : rules_(rules), quality_(quality), host_(host), lookahead_(workers, quality, host) {
    ensureFolder(beforeFolder());
    ensureFolder(afterFolder());
}

void PhotoCarrier::startPage(RecordSet& rows) {
    endPage();
    rows_ = &rows;
    photoColumn_ = columnNamed(rows, columns::BEM_IMAGEM);
    codeColumn_ = columnNamed(rows, columns::BEM_CODIGO);
    nameColumn_ = columnNamed(rows, columns::BEM_IMAGEM_NOME);
    // The names every row's photo takes, found once: the lookahead saves originals under them.
    const int rowCount = rows.RecordCount();
    names_.reserve(rowCount);
    for (int row = 0; row < rowCount; ++row) {
        const QString code =
            codeColumn_ < 0 ? QString() : rows.valueAhead(row, codeColumn_).toString();
        const QString name =
            nameColumn_ < 0 ? QString() : rows.valueAhead(row, nameColumn_).toString();
        names_.push_back(photoNamesOf(code, name, rules_.name));
    }
    lookahead_.startPage(rows, codeColumn_ < 0 ? -1 : photoColumn_, names_);
}

void PhotoCarrier::endPage() {
    lookahead_.endPage();
    rows_ = nullptr;
    names_.clear();
}

PhotoRow PhotoCarrier::reach(int row) {
    PhotoRow at;
    at.code = codeColumn_ < 0 ? QString() : rows_->Fields(codeColumn_).AsString();
    at.name = nameColumn_ < 0 ? QString() : rows_->Fields(nameColumn_).AsString();
    at.names = row < static_cast<int>(names_.size()) ? names_[row]
                                                     : photoNamesOf(at.code, at.name, rules_.name);
    at.ahead = lookahead_.reach(row);
    if (at.ahead.stored)
        rows_->giveBlob(photoColumn_, blobValue(lookahead_.photoType(), *at.ahead.stored));
    return at;
}

CarriedPhoto PhotoCarrier::carry(const PhotoRow& row, RecordSet& into) {
    QByteArray stored;
    QByteArray jpeg;
    CarriedPhoto photo = recompress(row, stored, jpeg);
    putInto(photo, stored, jpeg, into);
    if (photo.outcome != PhotoOutcome::NoPhoto) host_.showPhoto(lastPicture());
    return photo;
}

CarriedPhoto PhotoCarrier::recompress(const PhotoRow& row, QByteArray& stored, QByteArray& jpeg) {
    last_ = Picture();
    CarriedPhoto photo;
    photo.code = row.code;
    photo.name = row.name;
    photo.madeName = row.names.madeName;
    const auto fail = [&photo, &stored](PhotoOutcome outcome, const QString& detail = {}) {
        // Nothing stored is no photo, whatever else kept it from its files.
        photo.outcome = stored.isEmpty() ? PhotoOutcome::NoPhoto : outcome;
        photo.detail = detail;
        return photo;
    };
    // The photo read ahead is the one this row held when its page was read.
    if (row.ahead.stored) {
        stored = *row.ahead.stored;
    } else {
        const Field& field = rows_->Fields(photoColumn_);
        try {
            // A null photo is known from the row as read, without fetching anything.
            stored = field.isNull() ? QByteArray() : field.AsVariant().bytes();
        } catch (const std::exception& e) {
            // The row's own read failing is the database's failure, not this photo's, where
            // the stored photo is what the row must receive.
            if (rules_.onFailure == OnFailure::KeepStored) throw;
            photo.outcome = PhotoOutcome::Unreadable;
            photo.detail = messageOf(e);
            return photo;
        }
    }
    photo.storedBytes = stored.size();
    const PhotoNames& names = row.names;
    if (names.leavesFolder) return fail(PhotoOutcome::FolderSeparator);
    // The original is kept whole before anything replaces it, and never written over: a photo
    // without its backup is left as it is. A missing photo leaves an empty file. The saver
    // may have kept it already, a few rows ago.
    const BeforeFileSave saved = lookahead_.saveOriginal(row.ahead, names.before, stored);
    if (!saved.ok()) return fail(PhotoOutcome::BeforeFileFailed, saved.detail);
    if (stored.isEmpty()) return fail(PhotoOutcome::NoPhoto);
    if (!quality_) return fail(PhotoOutcome::NoQuality);
    // A before file without an extension is not a photo to recompress.
    if (names.noExtension) return fail(PhotoOutcome::NoExtension);
    try {
        // The photo in memory is recompressed; the before file is its backup, not its source.
        // The workers may have recompressed it already, a few rows ago.
        RecompressedPhoto recompressed = lookahead_.recompress(row.ahead, stored);
        writeRecompressedFile(afterFile(row.code, names.fileName), recompressed.jpeg);
        last_ = std::move(recompressed.picture);
        jpeg = std::move(recompressed.jpeg);
    } catch (const std::exception& e) {
        return fail(PhotoOutcome::RecompressionFailed, messageOf(e));
    }
    photo.outcome = PhotoOutcome::Recompressed;
    return photo;
}

void PhotoCarrier::putInto(CarriedPhoto& photo, const QByteArray& stored, const QByteArray& jpeg,
                           RecordSet& into) {
    if (photo.outcome == PhotoOutcome::NoPhoto) return;
    const bool keepStored = rules_.onFailure == OnFailure::KeepStored;
    if (!photo.recompressed() && !keepStored) return;
    Field* column = photoColumnOf(into);
    if (!column) {
        photo.outcome = PhotoOutcome::NoPhotoColumn;
        return;
    }
    // A row at rest (the row at hand itself) is edited, and posted once it holds the photo.
    const bool edit = into.state() == RecordSet::State::Browsing;
    if (edit) into.Edit();
    const auto put = [&](const QByteArray& bytes) {
        // The made name is stored as it is, FOTO001.jpg; the value is a parameter, not SQL
        // text. The bytes go to the row as they are, shared rather than copied through a stream.
        if (!trimmed(photo.madeName).isEmpty())
            into.FieldByName(columns::BEM_IMAGEM_NOME).setAsString(photo.madeName);
        column->setAsVariant(blobValue(column->dataType(), bytes));
        photo.writtenBytes = bytes.size();
    };
    if (photo.recompressed()) {
        try {
            put(jpeg);
        } catch (const std::exception& e) {
            photo.outcome = PhotoOutcome::RowRefusedPhoto;
            photo.detail = printableReason(messageOf(e));
            // The pass shows no picture of a photo its row did not take.
            if (!keepStored) last_ = Picture();
        }
    }
    if (!photo.recompressed() && keepStored) {
        // The photo exactly as stored, as for any photo that cannot be recompressed.
        try {
            put(stored);
        } catch (const std::exception& e) {
            column->setAsVariant(Value());
            photo.refusedAsStored = printableReason(messageOf(e));
        }
    }
    if (!edit) return;
    if (photo.recompressed()) {
        into.Post();
    } else {
        into.cancel();
    }
}

PhotoView PhotoCarrier::lastPicture() const {
    return {last_.width, last_.height, last_.rgb.empty() ? nullptr : last_.rgb.data()};
}

}  // namespace patrimonio
