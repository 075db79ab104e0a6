// One photo carried through a run into its row: the files it leaves, the one outcome it hands
// back, what the row receives, and the two choices in which the runs differ (a stored name
// without an extension, and what a photo that cannot be recompressed leaves in the row).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ExifFixtures.h"
#include "JpegFixtures.h"
#include "QStringPrinter.h"
#include "RecordingHost.h"
#include "TestDatabase.h"
#include "core/AppPaths.h"
#include "db/Connection.h"
#include "db/RecordSet.h"
#include "runs/PhotoCarrier.h"

namespace patrimonio::test {

namespace {

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

const QByteArray kSchema =
    "CREATE TABLE PAT_BEM (\n"
    "  BEM_CODIGO INTEGER NOT NULL PRIMARY KEY,\n"
    "  BEM_IMAGEM BLOB SUB_TYPE 0,\n"
    "  BEM_IMAGEM_NOME VARCHAR(100));\n";

// One database for the whole suite; each case stores its one asset anew.
class CarrierDatabase {
public:
    static CarrierDatabase& get() {
        static CarrierDatabase db;
        return db;
    }
    Connection con{QStringLiteral("Con_Novo")};

    // Asset 12 with `photo` (none: NULL) under `name`, as a page resting on its row.
    void store(RecordSet& page, const std::optional<QByteArray>& photo, const QString& name) {
        page.Close();
        con.ExecuteDirect(QStringLiteral("DELETE FROM PAT_BEM"));
        page.setCommandText(QStringLiteral("SELECT * FROM PAT_BEM"));
        page.Open();
        page.Append();
        page.FieldByName(QStringLiteral("BEM_CODIGO")).setAsVariant(Value::integer(12));
        if (photo)
            page.FieldByName(QStringLiteral("BEM_IMAGEM")).setAsVariant(Value::binary(*photo));
        page.FieldByName(QStringLiteral("BEM_IMAGEM_NOME")).setAsString(name);
        page.Post();
        ASSERT_EQ(page.ApplyUpdates(0), 0);
        page.Close();
        page.setCommandText(QStringLiteral(
            "SELECT BEM_CODIGO, BEM_IMAGEM, BEM_IMAGEM_NOME FROM PAT_BEM ORDER BY BEM_CODIGO"));
        page.Open();
        page.First();
    }

private:
    CarrierDatabase() {
        con.Params = Connection::editParams(
            createDatabase(folder_.path(QStringLiteral("fotos.fdb")), kSchema));
    }
    TempFolder folder_;
};

struct CarryCase {
    const char* label;
    const char* name;
    enum class Photo { Jpeg, Empty, NotAJpeg } photo;
    std::optional<int> quality;
    PhotoRules rules;
    PhotoOutcome outcome;
    const char* madeName;
    QStringList before;  // files left in the before folder
    QStringList after;   // and in the after folder
};

void PrintTo(const CarryCase& c, std::ostream* os) {
    *os << c.label;
}

class PhotoCarrier : public ::testing::TestWithParam<CarryCase> {
protected:
    // A dot in a folder above the photo is no extension of its name.
    void SetUp() override {
        setExecutableDirForTesting(folder.path(QStringLiteral("programa.v2")));
    }
    void TearDown() override { setExecutableDirForTesting({}); }

    TempFolder folder;
    RecordingHost host;
};

QByteArray photoOf(RecordSet& rows) {
    return rows.FieldByName(QStringLiteral("BEM_IMAGEM")).AsVariant().bytes();
}

TEST_P(PhotoCarrier, LeavesItsFilesAndPutsIntoTheRowWhatItsRulesSay) {
    const CarryCase& c = GetParam();
    const QByteArray jpeg = makeJpeg({640, 480});
    const QByteArray stored = c.photo == CarryCase::Photo::Jpeg    ? jpeg
                              : c.photo == CarryCase::Photo::Empty ? QByteArray()
                                                                   : QByteArray("GIF89a...");
    CarrierDatabase& db = CarrierDatabase::get();
    RecordSet page(db.con);
    db.store(page, stored, QString::fromUtf8(c.name));
    // The asset step's new target row, or the pass's own row.
    RecordSet target(db.con);
    const bool ownRow = c.rules.onFailure == OnFailure::LeaveRow;
    if (!ownRow) {
        target.setCommandText(QStringLiteral("SELECT * FROM PAT_BEM WHERE 1=0"));
        target.Open();
        target.Append();
    }
    RecordSet& into = ownRow ? page : target;

    patrimonio::PhotoCarrier photos(c.rules, c.quality, 0, host);
    photos.startPage(page);
    const CarriedPhoto carried = photos.carry(photos.reach(0), into);

    EXPECT_EQ(carried.outcome, c.outcome);
    EXPECT_EQ(carried.madeName, QString::fromUtf8(c.madeName));
    EXPECT_EQ(carried.code, QStringLiteral("12"));
    EXPECT_EQ(carried.storedBytes, stored.size());
    EXPECT_EQ(filesIn(beforeFolder()), c.before);
    EXPECT_EQ(filesIn(afterFolder()), c.after);
    // The photo as stored is what the before file holds, whatever became of it.
    if (!c.before.isEmpty()) {
        EXPECT_EQ(readFile(beforeFolder() + c.before[0]), stored);
    }
    const QByteArray received = photoOf(into);
    if (carried.recompressed()) {
        EXPECT_EQ(readFile(afterFolder() + c.after[0]), received);
        EXPECT_EQ(factsOf(received).width, 600);
        EXPECT_EQ(carried.writtenBytes, received.size());
        if (ownRow) {
            EXPECT_EQ(page.pendingCount(), 1) << "the row is posted";
            EXPECT_EQ(page.FieldByName(QStringLiteral("BEM_IMAGEM_NOME")).AsString(),
                      carried.madeName.isEmpty() ? QString::fromUtf8(c.name) : carried.madeName);
        }
    } else if (ownRow) {
        // The pass's row is left as it was.
        EXPECT_EQ(received, stored);
        EXPECT_EQ(page.pendingCount(), 0);
        EXPECT_EQ(page.state(), RecordSet::State::Browsing);
    } else if (carried.outcome == PhotoOutcome::NoPhoto) {
        EXPECT_TRUE(into.FieldByName(QStringLiteral("BEM_IMAGEM")).isNull());
    } else {
        // The asset step's new row receives the photo exactly as stored.
        EXPECT_EQ(received, stored);
        EXPECT_EQ(carried.writtenBytes, stored.size());
        EXPECT_FALSE(carried.lost());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhotoCarrier,
    ::testing::Values(CarryCase{"recompressed",
                                "mesa.jpg",
                                CarryCase::Photo::Jpeg,
                                60,
                                kAssetStepPhotos,
                                PhotoOutcome::Recompressed,
                                "",
                                {"12__mesa.jpg"},
                                {"12 mesa.jpg"}},
                      CarryCase{"recompressed into its own row",
                                "mesa.jpg",
                                CarryCase::Photo::Jpeg,
                                60,
                                kPhotoPassPhotos,
                                PhotoOutcome::Recompressed,
                                "",
                                {"12__mesa.jpg"},
                                {"12 mesa.jpg"}},
                      // The name rule: the asset step keeps such a photo as stored, the photo-only
                      // pass makes it a name (its first 40 characters and ".jpg") and goes on.
                      CarryCase{"no extension, kept as stored",
                                "mesa",
                                CarryCase::Photo::Jpeg,
                                60,
                                kAssetStepPhotos,
                                PhotoOutcome::NoExtension,
                                "",
                                {"12__mesa"},
                                {}},
                      // A name ending in a dot, or in a dot and a blank, has an extension.
                      CarryCase{"ending in a dot",
                                "mesa.",
                                CarryCase::Photo::Jpeg,
                                60,
                                kAssetStepPhotos,
                                PhotoOutcome::Recompressed,
                                "",
                                {"12__mesa."},
                                {"12 mesa."}},
                      CarryCase{"ending in a dot and a blank",
                                "mesa. ",
                                CarryCase::Photo::Jpeg,
                                60,
                                kAssetStepPhotos,
                                PhotoOutcome::Recompressed,
                                "",
                                {"12__mesa. "},
                                {"12 mesa. "}},
                      CarryCase{"no extension, given a name",
                                "foto da mesa da sala de reuniões do segundo "
                                "andar",
                                CarryCase::Photo::Jpeg,
                                60,
                                kPhotoPassPhotos,
                                PhotoOutcome::Recompressed,
                                "foto da mesa da sala de reuniões do segu.jpg",
                                {"12__foto da mesa da sala de reuniões do segu.jpg"},
                                {"12 foto da mesa da sala de reuniões do segu.jpg"}},
                      CarryCase{"folder separator: nothing written",
                                "../mesa.jpg",
                                CarryCase::Photo::Jpeg,
                                60,
                                kPhotoPassPhotos,
                                PhotoOutcome::FolderSeparator,
                                "",
                                {},
                                {}},
                      CarryCase{"folder separator: nothing written, the photo kept as stored",
                                "../mesa.jpg",
                                CarryCase::Photo::Jpeg,
                                60,
                                kAssetStepPhotos,
                                PhotoOutcome::FolderSeparator,
                                "",
                                {},
                                {}},
                      CarryCase{"nothing stored: an empty before file",
                                "mesa.jpg",
                                CarryCase::Photo::Empty,
                                60,
                                kAssetStepPhotos,
                                PhotoOutcome::NoPhoto,
                                "",
                                {"12__mesa.jpg"},
                                {}},
                      CarryCase{"no quality: the original saved all the same",
                                "mesa.jpg",
                                CarryCase::Photo::Jpeg,
                                std::nullopt,
                                kAssetStepPhotos,
                                PhotoOutcome::NoQuality,
                                "",
                                {"12__mesa.jpg"},
                                {}},
                      CarryCase{"not a JPEG",
                                "mesa.jpg",
                                CarryCase::Photo::NotAJpeg,
                                60,
                                kPhotoPassPhotos,
                                PhotoOutcome::RecompressionFailed,
                                "",
                                {"12__mesa.jpg"},
                                {}},
                      CarryCase{"not a JPEG, kept as stored",
                                "mesa.jpg",
                                CarryCase::Photo::NotAJpeg,
                                60,
                                kAssetStepPhotos,
                                PhotoOutcome::RecompressionFailed,
                                "",
                                {"12__mesa.jpg"},
                                {}}),
    [](const auto& p) {
        std::string name;
        for (const char* c = p.param.label; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(PhotoCarrierFiles, ABeforeFileThatCannotBeWrittenLeavesThePhotoUntouched) {
    TempFolder folder;
    setExecutableDirForTesting(folder.path());
    // A file where the before folder should be: nothing can be written into it.
    QFile blocker(folder.path(QStringLiteral("Imagens_Antes")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordingHost host;
    CarrierDatabase& db = CarrierDatabase::get();
    RecordSet page(db.con);
    const QByteArray stored = makeJpeg({64, 48});
    db.store(page, stored, QStringLiteral("mesa.jpg"));
    patrimonio::PhotoCarrier photos(kPhotoPassPhotos, 60, 0, host);
    photos.startPage(page);
    const CarriedPhoto carried = photos.carry(photos.reach(0), page);
    EXPECT_EQ(carried.outcome, PhotoOutcome::BeforeFileFailed);
    EXPECT_FALSE(carried.detail.isEmpty());
    EXPECT_FALSE(carried.recompressed());
    EXPECT_EQ(photoOf(page), stored);
    EXPECT_EQ(page.pendingCount(), 0);
    EXPECT_TRUE(filesIn(afterFolder()).isEmpty());
    setExecutableDirForTesting({});
}

// The one table of reasons, as each run words them.
TEST(PhotoOutcomeTexts, EachRunWordsTheSameReason) {
    CarriedPhoto photo;
    photo.code = QStringLiteral("12");
    photo.name = QStringLiteral("FOTO12");
    photo.outcome = PhotoOutcome::BeforeFileFailed;
    photo.detail = QStringLiteral("disco cheio");
    EXPECT_EQ(assetPhotoLine(photo, QStringLiteral("60")),
              "Bem 12: foto importada como estava, sem recompactar: o arquivo da foto original "
              "não pôde ser gravado (disco cheio).");
    EXPECT_EQ(photoReason(photo, {}, DetailJoin::Colon),
              "o arquivo da foto original não pôde ser gravado: disco cheio");
    EXPECT_TRUE(passNamesReason(photo.outcome));
    EXPECT_FALSE(passNamesReason(PhotoOutcome::RecompressionFailed));

    photo.outcome = PhotoOutcome::NoQuality;
    EXPECT_EQ(assetPhotoLine(photo, QStringLiteral("6O")),
              "Bem 12: foto importada como estava, sem recompactar: a qualidade \"6O\" não é um "
              "número inteiro.");
    photo.outcome = PhotoOutcome::NoPhotoColumn;
    EXPECT_EQ(assetPhotoLine(photo, {}),
              "Bem 12: a foto não foi importada: o banco a ser atualizado não tem a coluna "
              "BEM_IMAGEM.");
    photo.outcome = PhotoOutcome::NoExtension;
    photo.refusedAsStored = QStringLiteral("grande demais");
    EXPECT_EQ(assetPhotoLine(photo, {}),
              "Bem 12: a foto não foi importada: o nome da foto \"FOTO12\" não tem extensão; a "
              "foto como estava também não foi aceita (grande demais).");
    for (const PhotoOutcome quiet : {PhotoOutcome::NoPhoto, PhotoOutcome::Recompressed}) {
        photo.outcome = quiet;
        photo.refusedAsStored.clear();
        EXPECT_EQ(assetPhotoLine(photo, {}), QString());
    }
}

// A photo taken with the phone held upright (stored on its side, orientation 6): the import and
// the photo pass both carry it here. The original is saved exactly as stored, tag and all; the
// recompressed photo and the picture shown in the window stand upright in the portrait box.
TEST(PhotoCarrierFiles, APhotoTakenUprightComesOutUprightAndItsOriginalAsStored) {
    // Stored 64 x 48: its left half dark, its right half light. Upright, the stored left edge
    // is the top.
    const PixelSource halves = [](int x, int, std::uint8_t* px) {
        px[0] = px[1] = px[2] = x < 32 ? 40 : 210;
    };
    const QByteArray stored = withOrientation(makeJpeg({64, 48}, halves), 6);
    for (const int workers : {0, 1}) {
        TempFolder folder;
        setExecutableDirForTesting(folder.path());
        RecordingHost host;
        CarrierDatabase& db = CarrierDatabase::get();
        RecordSet page(db.con);
        db.store(page, stored, QStringLiteral("mesa.jpg"));
        patrimonio::PhotoCarrier photos(kPhotoPassPhotos, 60, workers, host);
        photos.startPage(page);
        const CarriedPhoto carried = photos.carry(photos.reach(0), page);
        ASSERT_EQ(carried.outcome, PhotoOutcome::Recompressed) << workers;
        const QByteArray recompressed = photoOf(page);
        EXPECT_EQ(readFile(beforeFolder() + QStringLiteral("12__mesa.jpg")), stored);
        EXPECT_EQ(readFile(afterFolder() + QStringLiteral("12 mesa.jpg")), recompressed);
        const JpegFacts facts = factsOf(recompressed);
        EXPECT_EQ(facts.width, 600);
        EXPECT_EQ(facts.height, 800);
        const PhotoView shown = photos.lastPicture();
        ASSERT_EQ(shown.width, 600);
        ASSERT_EQ(shown.height, 800);
        const auto grey = [&](int x, int y) { return shown.rgb[(y * 600 + x) * 3]; };
        EXPECT_NEAR(grey(300, 10), 40, 12) << "the top is the stored left edge";
        EXPECT_NEAR(grey(300, 790), 210, 12) << "the bottom is the stored right edge";
        setExecutableDirForTesting({});
    }
}

}  // namespace
}  // namespace patrimonio::test
