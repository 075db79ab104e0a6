#pragma once
// The one way a photo goes through a run, the same for the asset step and the photo-only pass:
// the photo of a row (read ahead by the workers' lookahead when it was) is saved as it was
// stored in the before folder (never written over), recompressed into the after folder, and
// put into the row the run writes back, with the one outcome the run reports. The two runs
// choose only what differs (PhotoRules): the name rule for a stored name without an extension,
// and what a photo that cannot be recompressed leaves in the row. The log, the counters and
// the write-back stay the run's own.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "core/RunHost.h"
#include "photos/Picture.h"
#include "runs/PhotoLookahead.h"
#include "runs/PhotoNames.h"
#include "runs/PhotoOutcome.h"

namespace patrimonio {

class Field;
class RecordSet;

// What a photo that is not recompressed leaves in the row it goes into.
enum class OnFailure {
    KeepStored,  // the photo exactly as stored (the asset step: the photo is never lost)
    LeaveRow,    // nothing: the row keeps what it holds (the photo-only pass, on its own row)
};

// What differs between the two runs.
struct PhotoRules {
    NameWithoutExtension name;
    OnFailure onFailure;
    // False for a simulated run: the photos are recompressed in memory only, and nothing is
    // written to the before and after folders.
    bool keepsFiles = true;
};
inline constexpr PhotoRules kAssetStepPhotos{NameWithoutExtension::KeptAsStored,
                                             OnFailure::KeepStored};
inline constexpr PhotoRules kPhotoPassPhotos{NameWithoutExtension::GivenAName, OnFailure::LeaveRow};
// The same rules, for a simulated run: no photo files.
constexpr PhotoRules withoutFiles(PhotoRules rules) {
    rules.keepsFiles = false;
    return rules;
}

// The photo column of a record set, named exactly BEM_IMAGEM; null when there is none.
Field* photoColumnOf(RecordSet& rows);

// The row at hand, as PhotoCarrier::reach hands it: its asset, the names its photo's files
// take, and its photo when it was read ahead.
struct PhotoRow {
    QString code;
    QString name;  // the photo name as stored
    PhotoNames names;
    AheadPhoto ahead;
};

class PhotoCarrier {
public:
    // Photos carried by `rules` and recompressed at `quality` (none: the text typed is not a
    // whole number), on `workers` threads (0: one at a time on the run's thread). The photo
    // folders are made here, once for the run's photos: a folder that cannot be made is met by
    // the first photo that writes into it.
    PhotoCarrier(PhotoRules rules, std::optional<int> quality, int workers, RunReport& host);

    // A new page or batch of `rows`, resting on its first row; its first photos are read ahead
    // by prime().
    void startPage(RecordSet& rows);
    void prime() { lookahead_.prime(); }
    // While held, the originals read ahead are not saved (PhotoLookahead::holdOriginals).
    void holdOriginals() { lookahead_.holdOriginals(); }
    void releaseOriginals() { lookahead_.releaseOriginals(); }
    void endPage();

    // The page's row `row` is at hand (the page rests on it): the photo read ahead from it
    // becomes the row's own, as if the row had read it, so that reading its other BLOBs does
    // not read the photo again.
    PhotoRow reach(int row);

    // Carries the photo of the row at hand into `into`: the new row being inserted, or the row
    // at hand itself, which is then edited and posted (cancelled when it cannot take the
    // photo). Never raises for a photo of its own; raises what reading the row raises when the
    // rules keep the stored photo (the asset step), and what posting the edited row raises.
    // The picture recompressed is shown in the window.
    CarriedPhoto carry(const PhotoRow& row, RecordSet& into);

    // The box-sized picture of the last photo recompressed (empty after a failure).
    PhotoView lastPicture() const;

private:
    const PhotoRules rules_;
    const std::optional<int> quality_;
    RunReport& host_;
    PhotoLookahead lookahead_;
    RecordSet* rows_ = nullptr;  // the page at hand
    int photoColumn_ = -1;
    int codeColumn_ = -1;
    int nameColumn_ = -1;
    std::vector<PhotoNames> names_;  // of every row of the page
    Picture last_;
};

}  // namespace patrimonio
