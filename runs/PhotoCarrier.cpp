#include "runs/PhotoCarrier.h"

#include <exception>

#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/Text.h"
#include "db/RecordSet.h"
#include "db/TableNames.h"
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
    : rules_(rules),
      quality_(quality),
      host_(host),
      lookahead_(workers, quality, host, rules.keepsFiles) {
    if (!rules.keepsFiles) return;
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

// The photo goes down through the layers once: what the lookahead made of it, then the row,
// then its files. The row takes the new photo before the files are written, and gives it back
// (the import's row takes the photo as stored, the pass's own row is left as it was) when a
// file cannot be written: nothing reaches the database before the row's write-back, which
// comes after this.
CarriedPhoto PhotoCarrier::carry(const PhotoRow& row, RecordSet& into) {
    last_ = Picture();
    const bool keepStored = rules_.onFailure == OnFailure::KeepStored;
    Field* column = photoColumnOf(into);
    CarriedPhoto photo;
    photo.code = row.code;
    photo.name = row.name;
    photo.madeName = row.names.madeName;
    QByteArray stored;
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
            if (keepStored) throw;
            photo.outcome = PhotoOutcome::Unreadable;
            photo.detail = messageOf(e);
            return photo;
        }
    }
    photo.storedBytes = stored.size();
    const PhotoNames& names = row.names;
    // Nothing stored is no photo, whatever else keeps it from its files.
    const auto say = [&](PhotoOutcome outcome, const QString& detail = {}) {
        photo.outcome = stored.isEmpty() ? PhotoOutcome::NoPhoto : outcome;
        photo.detail = detail;
    };
    // What the saver and the workers made of it, or what is made of it here.
    const bool recompress =
        !names.leavesFolder && !stored.isEmpty() && quality_ && !names.noExtension;
    MadeAhead made;
    if (!names.leavesFolder) made = lookahead_.take(row.ahead, names.before, stored, recompress);
    if (names.leavesFolder) {
        // A name that would put the files in another folder writes nothing.
        say(PhotoOutcome::FolderSeparator);
    } else if (stored.isEmpty()) {
        say(PhotoOutcome::NoPhoto);
    } else if (!quality_) {
        say(PhotoOutcome::NoQuality);
    } else if (names.noExtension) {
        // A before file without an extension is not a photo to recompress.
        say(PhotoOutcome::NoExtension);
    } else if (!made.recompressed) {
        say(PhotoOutcome::RecompressionFailed, made.failure);
        photo.fault = made.fault;
        photo.format = made.format;
    } else {
        say(PhotoOutcome::Recompressed);
    }

    // The row. A row at rest (the row at hand itself) is edited, and posted once it holds the
    // photo and its files are written.
    const bool toPut =
        photo.outcome != PhotoOutcome::NoPhoto && (photo.recompressed() || keepStored);
    const bool edit = toPut && column && into.state() == RecordSet::State::Browsing;
    if (edit) into.Edit();
    bool holdsNew = false;
    Value asStored;
    if (toPut && column) {
        asStored = blobValue(column->dataType(), stored);
        if (photo.recompressed()) {
            try {
                // The made name is stored as it is, FOTO001.jpg; the value is a parameter, not
                // SQL text. The bytes go to the row as they are, shared rather than copied.
                if (!photo.madeName.isEmpty())
                    into.FieldByName(columns::BEM_IMAGEM_NOME).setAsString(photo.madeName);
                column->setAsVariant(blobValue(column->dataType(), made.recompressed->jpeg));
                holdsNew = true;
                photo.writtenBytes = made.recompressed->jpeg.size();
            } catch (const std::exception& e) {
                photo.outcome = PhotoOutcome::RowRefusedPhoto;
                photo.detail = printableReason(messageOf(e));
            }
        }
    }
    // The photo exactly as stored, as for any photo that cannot be recompressed.
    const auto takeAsStored = [&] {
        try {
            column->setAsVariant(asStored);
            photo.writtenBytes = photo.storedBytes;
        } catch (const std::exception& e) {
            column->setAsVariant(Value());
            photo.writtenBytes = 0;
            photo.refusedAsStored = printableReason(messageOf(e));
        }
    };
    if (toPut && column && !holdsNew && keepStored) takeAsStored();

    // The files: the original kept before anything replaces it, never written over (a photo
    // without its backup is left as it is; a missing photo leaves an empty file), then the
    // recompressed photo. The saver may have kept the original already, a few rows ago.
    if (!names.leavesFolder && !rules_.keepsFiles) {
        // A simulated run writes no file: the photo is as it would be once its files are.
        if (made.recompressed && (holdsNew || keepStored))
            last_ = std::move(made.recompressed->picture);
    } else if (!names.leavesFolder) {
        const PhotoFilesSaved files = savePhotoFiles(
            names.before, stored, made.saved, names.after,
            made.recompressed ? std::optional(made.recompressed->jpeg) : std::nullopt);
        const bool failed = !files.original.ok() || !files.afterFailure.isEmpty();
        photo.outOfRoom = files.outOfRoom();
        if (!files.original.ok()) {
            say(PhotoOutcome::BeforeFileFailed, files.original.detail);
        } else if (!files.afterFailure.isEmpty()) {
            say(PhotoOutcome::RecompressionFailed, files.afterFailure);
            photo.fault = PhotoFault::FileNotWritten;
        } else if (made.recompressed && (holdsNew || keepStored)) {
            // The pass shows no picture of a photo its row did not take.
            last_ = std::move(made.recompressed->picture);
        }
        if (failed && holdsNew) {
            holdsNew = false;
            if (keepStored) takeAsStored();
        }
    }
    if (edit) {
        if (holdsNew) {
            into.Post();
        } else {
            into.cancel();
        }
    }
    // A row without the column takes nothing, whatever became of the files.
    if (toPut && !column) photo.outcome = PhotoOutcome::NoPhotoColumn;
    if (photo.outcome != PhotoOutcome::NoPhoto) host_.showPhoto(lastPicture());
    return photo;
}

PhotoView PhotoCarrier::lastPicture() const {
    return {last_.width, last_.height, last_.rgb.empty() ? nullptr : last_.rgb.data()};
}

}  // namespace patrimonio
