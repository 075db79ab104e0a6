// The asset step, run by hand with the pauses set to zero and the private server up:
//   assets_bench [small=2000] [large=20000] [photo rows=20] [memory photos=2000]
//                [width=4000] [height=3000]
// 1. Linearity: the step over `small` and over `large` assets without photos; the time must
//    grow no faster than the number of assets (large/small x 1.1 at most).
// 2. Per photo: the step over `photo rows` assets, each with a camera-sized photo, against
//    the recompression alone on the same photos, file to file; the step may add at most 15%.
// 3. Memory: `large` assets of which `memory photos` hold a camera-sized photo, spread evenly;
//    the peak resident memory of the step must stay under 200 MB.
// Alone, selected by its first argument:
//   assets_bench workers [assets=1000] [width=4000] [height=3000]
// 4. Workers: the step over `assets` assets, each with a camera-sized photo, recompressing one
//    photo at a time, on one worker, on two and on one per core, each on a fresh copy of the
//    same empty target: photos per second, the ratio to one at a time, peak memory, and whether
//    the before and after files and the target's PAT_BEM rows are byte for byte those of one at
//    a time. Then, one at a time, the step's CPU per photo over the codec alone (at most +15%).

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "BenchDatabases.h"
#include "BenchMain.h"
#include "BenchSupport.h"
#include "RecordingHost.h"
#include "TestDatabase.h"
#include "core/AppPaths.h"
#include "core/RunCounters.h"
#include "db/DataModule.h"
#include "db/RowCursor.h"
#include "photos/JpegRecompressor.h"
#include "photos/RecompressionPool.h"
#include "runs/ImportRun.h"
#include "runs/PhotoLookahead.h"

using namespace patrimonio;
using namespace patrimonio::bench;

namespace {

using Pair = DatabasePair;

// A source and a target register; the source's PAT_BEM holds `assets` assets, every
// `photoEvery`-th with one of the sample photos (none when photoEvery is 0).
Pair makePair(const Workspace& work, const QString& name, int assets, int photoEvery,
              const std::vector<QByteArray>& samples) {
    const Pair pair = makeDatabasePair(work.path(), name, SourceView::Without);
    DataModule data;
    data.Con_Novo.Params = Connection::editParams(test::kServerPrefix + pair.source);
    RecordSet& cds = data.CdsAux;
    cds.setCommandText(QStringLiteral("SELECT * FROM PAT_BEM WHERE 1=0"));
    cds.Open();
    for (int code = 1; code <= assets; ++code) {
        cds.Append();
        cds.FieldByName(QStringLiteral("BEM_CODIGO")).setAsVariant(Value::integer(code));
        cds.FieldByName(QStringLiteral("BEM_PLAQUETA"))
            .setAsString(QStringLiteral("PM-%1").arg(code, 6, 10, QChar(u'0')));
        cds.FieldByName(QStringLiteral("BEM_DESCRICAO"))
            .setAsString(
                QStringLiteral("Cadeira giratória com braços, patrimônio nº %1").arg(code));
        cds.FieldByName(QStringLiteral("BEM_DATA_AQUISICAO"))
            .setAsString(QString::asprintf("2015-%02d-%02d", 1 + code % 12, 1 + code % 28));
        cds.FieldByName(QStringLiteral("BEM_VALOR_AQUISICAO"))
            .setAsVariant(Value::integer(25000 + code % 90000, -2));
        cds.FieldByName(QStringLiteral("BEM_FORNECEDOR"))
            .setAsString(QStringLiteral("COMERCIAL SAO JOAO LTDA"));
        if (photoEvery > 0 && code % photoEvery == 0) {
            cds.FieldByName(QStringLiteral("BEM_IMAGEM"))
                .setAsVariant(Value::binary(samples[code % samples.size()]));
            cds.FieldByName(QStringLiteral("BEM_IMAGEM_NOME"))
                .setAsString(QStringLiteral("bem_%1.jpg").arg(code));
        }
        cds.Post();
        if (code % 50 == 0) {
            cds.ApplyUpdates(0);
            // Written rows are of no further use here; keep the filler's memory small.
            cds.Close();
            cds.Open();
        }
    }
    cds.ApplyUpdates(0);
    return pair;
}

struct StepRun {
    double ms = 0;
    double cpuMs = 0;        // this process
    double serverCpuMs = 0;  // the server meanwhile
    long peakKiB = 0;
    int written = 0;
    PhotoTally photos;
};

StepRun runStep(const Pair& pair, int photoWorkers = RecompressionPool::coreCount()) {
    DataModule data;
    openPair(data, pair);
    RunCounters counters;
    test::RecordingHost host;
    // Nothing of the record is needed; the events of 20,000 rows would only weigh on memory.
    host.onPump = [&host] {
        if (host.events.size() > 1000) host.events.clear();
    };
    ImportRun run(data, counters, host, photoWorkers);
    resetPeak();
    QElapsedTimer t;
    const double cpu0 = processCpuMs(), server0 = serverCpuMs();
    t.start();
    run.SetImport_Bens();
    StepRun result;
    result.ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    result.cpuMs = processCpuMs() - cpu0;
    result.serverCpuMs = serverCpuMs() - server0;
    result.peakKiB = peakKiB();
    result.written = run.report().tables().front().written;
    result.photos = run.report().photos;
    return result;
}

// The source for the workers: `assets` assets, each with a camera photo. The samples go in
// through the client once each; the server copies them into the other rows itself, a hundred
// rows per statement, which is far quicker than sending every photo over the wire.
Pair makePhotoPair(const Workspace& work, const QString& name, int assets,
                   const std::vector<QByteArray>& samples) {
    const int sent = std::min(assets, static_cast<int>(samples.size()));
    const Pair pair = makePair(work, name, sent, 1, samples);
    for (int first = sent + 1; first <= assets; first += 100) {
        const int last = std::min(assets, first + 99);
        test::runIsql(
            QStringLiteral("SET TERM ^ ;\n"
                           "EXECUTE BLOCK AS\n"
                           "  DECLARE i INTEGER = %1;\n"
                           "BEGIN\n"
                           "  WHILE (i <= %2) DO BEGIN\n"
                           "    INSERT INTO PAT_BEM (BEM_CODIGO, BEM_PLAQUETA, BEM_DESCRICAO,\n"
                           "      BEM_DATA_AQUISICAO, BEM_VALOR_AQUISICAO, BEM_FORNECEDOR,\n"
                           "      BEM_IMAGEM, BEM_IMAGEM_NOME)\n"
                           "    SELECT :i, 'PM-' || LPAD(CAST(:i AS VARCHAR(10)), 6, '0'),\n"
                           "      BEM_DESCRICAO, BEM_DATA_AQUISICAO, BEM_VALOR_AQUISICAO + :i,\n"
                           "      BEM_FORNECEDOR, BEM_IMAGEM, 'bem_' || :i || '.jpg'\n"
                           "    FROM PAT_BEM WHERE BEM_CODIGO = MOD(:i - 1, %3) + 1;\n"
                           "    i = i + 1;\n"
                           "  END\n"
                           "END^\n"
                           "SET TERM ; ^\n"
                           "COMMIT;\n")
                .arg(first)
                .arg(last)
                .arg(sent)
                .toLatin1(),
            pair.source);
    }
    return pair;
}

// The files of a folder, by name and content in name order, as one digest; the folder is then
// removed (a thousand camera photos weigh gigabytes, and each run starts from none).
QByteArray folderDigest(const QString& path) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QDir folder(path);
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) return QByteArrayLiteral("unreadable");
        hash.addData(name.toUtf8());
        hash.addData(QByteArray::number(file.size()));
        hash.addData(&file);
    }
    folder.removeRecursively();
    return QByteArray::number(names.size()) + ':' + hash.result().toHex();
}

// Every column of every row of the database's PAT_BEM in code order, as one digest.
QByteArray rowsDigest(const QString& database) {
    DataModule data;
    data.Con_Novo.Params = Connection::editParams(test::kServerPrefix + database);
    RecordSet& rows = data.CdsAux;
    rows.setCommandText(QStringLiteral("SELECT * FROM PAT_BEM ORDER BY BEM_CODIGO"));
    rows.Open();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    int count = 0;
    for (rows.First(); !rows.Eof(); rows.Next(), ++count) {
        for (int i = 0; i < rows.fieldCount(); ++i) {
            const Value value = rows.Fields(i).AsVariant();
            const QByteArray bytes = value.toBytes();
            hash.addData(QByteArray::number(static_cast<int>(value.kind())) + ':' +
                         QByteArray::number(bytes.size()) + ':');
            hash.addData(bytes);
        }
    }
    rows.Close();
    return QByteArray::number(count) + ':' + hash.result().toHex();
}

// The source's stored photos read alone, as the asset step reads them (a page of 100 from one
// cursor, each photo through the record set, over the server's wire), `count` at most: wall ms,
// this process's CPU ms and the server's per photo.
struct ReadCost {
    double wall = 0, cpu = 0, server = 0;
};
ReadCost blobReadPerPhoto(const QString& source, int count) {
    DataModule data;
    data.Con_Novo.Params = Connection::editParams(test::kServerPrefix + source);
    data.Con_Novo.Open();
    RecordSet& page = data.CdsNovo;
    RowCursor cursor(data.Con_Novo, QStringLiteral("SELECT * FROM PAT_BEM ORDER BY BEM_CODIGO"));
    QElapsedTimer t;
    const double cpu0 = processCpuMs(), server0 = serverCpuMs();
    t.start();
    int read = 0;
    qint64 bytes = 0;
    while (read < count) {
        page.openPage(cursor, 100);
        if (page.RecordCount() == 0) break;
        if (!page.findField(QStringLiteral("BEM_IMAGEM"))) break;
        for (page.First(); !page.Eof() && read < count; page.Next(), ++read)
            bytes += page.FieldByName(QStringLiteral("BEM_IMAGEM")).AsVariant().bytes().size();
    }
    ReadCost cost;
    if (read == 0 || bytes == 0) return cost;
    cost.wall = static_cast<double>(t.nsecsElapsed()) / 1e6 / read;
    cost.cpu = (processCpuMs() - cpu0) / read;
    cost.server = (serverCpuMs() - server0) / read;
    return cost;
}

// The codec alone on the samples in turn, `count` photos: CPU ms per photo.
double codecCpuPerPhoto(const std::vector<QByteArray>& samples, int count) {
    const double cpu0 = processCpuMs();
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i)
        bytes += recompressInMemory(60, samples[(i + 1) % samples.size()]).jpeg.size();
    return bytes > 0 ? (processCpuMs() - cpu0) / count : -1;
}

// The recompression of the samples written as files, file to file, `count` photos: CPU ms per
// photo.
double fileCodecCpuPerPhoto(const std::vector<QString>& inputs, const QString& out, int count) {
    const double cpu0 = processCpuMs();
    for (int i = 0; i < count; ++i) recompressFile(60, inputs[(i + 1) % inputs.size()], out);
    return (processCpuMs() - cpu0) / count;
}

// 4. The step one photo at a time and with 1, 2 and one-per-core workers.
bool workersSection(const Workspace& work, int assets, int width, int height) {
    std::vector<QByteArray> samples;
    for (unsigned s = 0; s < 4; ++s) samples.push_back(cameraPhoto(width, height, s));
    qsizetype largest = 0;
    for (const QByteArray& sample : samples) largest = std::max(largest, sample.size());
    std::printf(
        "4. workers: %d assets, each with a %d x %d photo (%zu distinct, up to %lld KiB "
        "stored)\n",
        assets, width, height, samples.size(), static_cast<long long>(largest / 1024));
    std::fflush(stdout);
    QElapsedTimer filling;
    filling.start();
    const Pair pair = makePhotoPair(work, QStringLiteral("obreiros"), assets, samples);
    std::printf("   databases made in %.1f s\n", static_cast<double>(filling.elapsed()) / 1000);

    // Measured before and after the runs, since a shared machine drifts; the mean counts.
    const int codecCount = std::min(assets, 4 * static_cast<int>(samples.size()));
    QDir().mkpath(work.path(QStringLiteral("ref")));
    std::vector<QString> inputs;
    for (size_t s = 0; s < samples.size(); ++s) {
        inputs.push_back(work.path(QStringLiteral("ref/in%1.jpg").arg(s)));
        QFile f(inputs.back());
        if (!f.open(QIODevice::WriteOnly) || f.write(samples[s]) != samples[s].size()) return false;
    }
    const QString refOut = work.path(QStringLiteral("ref/out.jpg"));
    const ReadCost blobRead = blobReadPerPhoto(pair.source, std::min(assets, 300));
    const double codecBefore = codecCpuPerPhoto(samples, codecCount);
    const double fileCodecBefore = fileCodecCpuPerPhoto(inputs, refOut, codecCount);

    std::vector<int> configs{0, 1, 2};
    const int cores = RecompressionPool::coreCount();
    if (cores > 2) configs.push_back(cores);
    std::printf("\n   %-26s %9s %9s %9s %9s   %s\n", "asset step", "photos/s", "vs alone",
                "peak MiB", "allowed", "before / after files, target rows");
    bool ok = true;
    double aloneRate = 0;
    long alonePeak = 0;
    StepRun alone;
    QByteArray aloneBefore, aloneAfter, aloneRows;
    for (const int workers : configs) {
        // The step only reads the source; the target is a fresh copy of the empty one each time.
        const Pair copy{pair.source, work.path(QStringLiteral("destino-w%1.fdb").arg(workers))};
        QFile::copy(pair.target, copy.target);
        const QString exe = work.path(QStringLiteral("programa-w%1").arg(workers));
        setExecutableDirForTesting(exe);
        const StepRun run = runStep(copy, workers);
        const int photos = run.photos.recompressed;
        const double rate = photos / (run.ms / 1000);
        const QByteArray before = folderDigest(beforeFolder());
        const QByteArray after = folderDigest(afterFolder());
        const QByteArray rows = rowsDigest(copy.target);
        QFile::remove(copy.target);
        QDir(exe).removeRecursively();
        ok = ok && run.written == assets && photos == assets;

        QString label = workers == 0 ? QStringLiteral("one at a time")
                                     : QStringLiteral("%1 worker%2")
                                           .arg(workers)
                                           .arg(workers == 1 ? QString() : QStringLiteral("s"));
        if (workers == cores) label += QStringLiteral(" (one per core)");
        QString same;
        QString allowed = QStringLiteral("-");
        if (workers == 0) {
            aloneRate = rate;
            alonePeak = run.peakKiB;
            alone = run;
            aloneBefore = before;
            aloneAfter = after;
            aloneRows = rows;
            same = QStringLiteral("the reference (%1 rows written, %2 photos recompressed)")
                       .arg(run.written)
                       .arg(photos);
        } else {
            const bool sameBefore = before == aloneBefore;
            const bool sameAfter = after == aloneAfter;
            const bool sameRows = rows == aloneRows;
            ok = ok && sameBefore && sameAfter && sameRows;
            same = sameBefore && sameAfter && sameRows
                       ? QStringLiteral("byte for byte the same")
                       : QStringLiteral("DIFFER: before %1, after %2, rows %3")
                             .arg(sameBefore ? "same" : "differ", sameAfter ? "same" : "differ",
                                  sameRows ? "same" : "differ");
            // Over the one-at-a-time peak: the stored photos read ahead (PhotoLookahead's
            // bound, and one more that crosses it), the results they may wait in (a JPEG and a
            // box-sized picture, 1 MB is plenty), and 10 MB per worker.
            const double largestMiB = static_cast<double>(largest) / 1048576.0;
            const double aheadMiB = PhotoLookahead::kAheadBytes / 1048576.0;
            const double allowedMiB = alonePeak / 1024.0 + aheadMiB + largestMiB +
                                      (aheadMiB / largestMiB + 1) * 1.0 + workers * 10;
            allowed = QString::number(allowedMiB, 'f', 1);
            if (run.peakKiB / 1024.0 > allowedMiB) {
                allowed += QStringLiteral(" TOO MUCH");
                ok = false;
            }
        }
        std::printf("   %-26s %9.2f %9.2f %9.1f %9s   %s\n", qPrintable(label), rate,
                    rate / aloneRate, run.peakKiB / 1024.0, qPrintable(allowed), qPrintable(same));
        std::fflush(stdout);
    }
    setExecutableDirForTesting(work.programPath());

    const double codec = (codecBefore + codecCpuPerPhoto(samples, codecCount)) / 2;
    const double fileCodec =
        (fileCodecBefore + fileCodecCpuPerPhoto(inputs, refOut, codecCount)) / 2;
    const double step = alone.cpuMs / assets;
    const double withServer = (alone.cpuMs + std::max(0.0, alone.serverCpuMs)) / assets;
    const double overhead = withServer / codec - 1;
    std::printf("\n   %-52s %9s\n", "one at a time, per photo", "CPU ms");
    std::printf("   %-52s %9.1f\n", "codec alone (recompressInMemory)", codec);
    std::printf("   %-52s %9.1f\n", "the codec and its two files", fileCodec);
    std::printf("   %-52s %9.1f  (%.1f ms wall, %.1f ms of the server's CPU)\n",
                "reading the stored photo alone, this process", blobRead.cpu, blobRead.wall,
                blobRead.server);
    std::printf("   %-52s %9.1f\n", "asset step, this process", step);
    std::printf("   %-52s %9.1f\n", "asset step and the server meanwhile (upper bound)",
                withServer);
    std::printf(
        "   overhead over the codec alone: %+.1f%% this process, %+.1f%% with the server; "
        "goal +15%% at most: %s\n",
        (step / codec - 1) * 100, overhead * 100, overhead <= 0.15 ? "ok" : "TOO SLOW");
    return ok && overhead <= 0.15;
}

}  // namespace

int main(int argc, char** argv) {
    return benchMain(argc, argv, "assets_bench", [](const Args& args, Workspace& work) {
        if (args.is(1, "workers"))
            return workersSection(work, args.number(2, 1000), args.number(3, 4000),
                                  args.number(4, 3000))
                       ? 0
                       : 1;
        const int small = args.number(1, 2000);
        const int large = args.number(2, 20000);
        const int photoRows = args.number(3, 20);
        const int memoryPhotos = args.number(4, 2000);
        const int width = args.number(5, 4000);
        const int height = args.number(6, 3000);

        bool ok = true;

        // 1. Linearity.
        const Pair smallPair = makePair(work, QStringLiteral("pequeno"), small, 0, {});
        const Pair largePair = makePair(work, QStringLiteral("grande"), large, 0, {});
        const StepRun smallRun = runStep(smallPair);
        const StepRun largeRun = runStep(largePair);
        const double ratio = largeRun.ms / smallRun.ms;
        const double allowed = 1.1 * large / small;
        std::printf("1. linearity, assets without photos\n");
        std::printf("   %6d assets: %8.0f ms (%.2f ms/asset)\n", small, smallRun.ms,
                    smallRun.ms / small);
        std::printf("   %6d assets: %8.0f ms (%.2f ms/asset)\n", large, largeRun.ms,
                    largeRun.ms / large);
        std::printf("   ratio %.2f, allowed %.1f: %s\n", ratio, allowed,
                    ratio <= allowed ? "ok" : "TOO SLOW");
        ok = ok && ratio <= allowed && smallRun.written == small && largeRun.written == large;
        QFile::remove(largePair.source);
        QFile::remove(largePair.target);
        QDir(work.programPath()).removeRecursively();

        // 2. Per photo.
        std::vector<QByteArray> samples;
        for (unsigned s = 0; s < 4; ++s) samples.push_back(cameraPhoto(width, height, s));
        std::printf("\n2. per photo: %d x %d photos of about %lld KiB stored\n", width, height,
                    static_cast<long long>(samples[0].size() / 1024));
        QDir().mkpath(work.path(QStringLiteral("ref")));
        std::vector<QString> inputs;
        for (size_t s = 0; s < samples.size(); ++s) {
            inputs.push_back(work.path(QStringLiteral("ref/in%1.jpg").arg(s)));
            QFile f(inputs.back());
            f.open(QIODevice::WriteOnly);
            f.write(samples[s]);
        }
        const Pair photoPair = makePair(work, QStringLiteral("fotos"), photoRows, 1, samples);
        // Alternate the two, so that both meet the machine in the same state. The machine is
        // shared, so CPU time is what compares; wall time is shown beside it.
        double recompressMs = 0, recompressCpu = 0;
        StepRun step;
        int recompressions = 0;
        const int rounds = 3;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            const double cpu0 = processCpuMs();
            t.start();
            for (int i = 0; i < photoRows; ++i) {
                recompressFile(60, inputs[(i + 1) % inputs.size()],
                               work.path(QStringLiteral("ref/out.jpg")));
                ++recompressions;
            }
            recompressMs += static_cast<double>(t.nsecsElapsed()) / 1e6;
            recompressCpu += processCpuMs() - cpu0;
            QDir(work.programPath()).removeRecursively();
            const StepRun one = runStep(photoPair);
            step.ms += one.ms;
            step.cpuMs += one.cpuMs;
            step.serverCpuMs += one.serverCpuMs;
        }
        const double assets = rounds * photoRows;
        const double perRecompression = recompressCpu / recompressions;
        const double perAsset = (step.cpuMs + std::max(0.0, step.serverCpuMs)) / assets;
        const double overhead = perAsset / perRecompression - 1;
        std::printf("   %-44s %9s %9s\n", "", "CPU ms", "wall ms");
        std::printf("   %-44s %9.1f %9.1f\n", "the recompression alone, per photo",
                    perRecompression, recompressMs / recompressions);
        std::printf("   %-44s %9.1f %9.1f\n", "asset step, per asset with photo",
                    step.cpuMs / assets, step.ms / assets);
        std::printf("   %-44s %9.1f\n", "  the server meanwhile, per asset (upper bound)",
                    step.serverCpuMs / assets);
        std::printf("   CPU overhead (step + server over recompression) %.1f%%, allowed 15%%: %s\n",
                    overhead * 100, overhead <= 0.15 ? "ok" : "TOO SLOW");
        std::printf("   wall overhead %.1f%% (the machine's other load included)\n",
                    (step.ms / assets) / (recompressMs / recompressions) * 100 - 100);
        ok = ok && overhead <= 0.15;

        // 3. Memory.
        if (memoryPhotos > 0) {
            const int every = std::max(1, large / memoryPhotos);
            const Pair memoryPair =
                makePair(work, QStringLiteral("memoria"), large, every, samples);
            QDir(work.programPath()).removeRecursively();
            const StepRun memoryRun = runStep(memoryPair);
            const double peakMb = memoryRun.peakKiB / 1024.0;
            std::printf("\n3. memory: %d assets, %d with a %d x %d photo\n", large,
                        memoryRun.photos.recompressed + memoryRun.photos.kept, width, height);
            std::printf("   step: %.0f s; photos %lld bytes before, %lld after\n",
                        memoryRun.ms / 1000, static_cast<long long>(memoryRun.photos.bytesBefore),
                        static_cast<long long>(memoryRun.photos.bytesAfter));
            std::printf("   peak resident memory %.1f MB, allowed 200 MB: %s\n", peakMb,
                        peakMb < 200 ? "ok" : "TOO MUCH");
            ok = ok && peakMb < 200 && memoryRun.written == large;
        }
        return ok ? 0 : 1;
    });
}
