// A way back in a process of its own, for the test that kills it half-way as an operator's
// machine would:
//   way_back DATABASE COPY PROGRAM_FOLDER
// answers "Sim" and puts COPY back over DATABASE (a file of the test server), with the
// program's files in PROGRAM_FOLDER. Exits 0 when the way back ran to its end.

#include <QFileInfo>
#include <cstdio>

#include "RecordingHost.h"
#include "TestDatabase.h"
#include "core/AppPaths.h"
#include "runs/RestoreOffer.h"

int main(int argc, char** argv) {
    using namespace patrimonio;
    if (argc != 4) {
        std::fprintf(stderr, "usage: way_back DATABASE COPY PROGRAM_FOLDER\n");
        return 2;
    }
    const QString database = QString::fromLocal8Bit(argv[1]);
    const QString copy = QString::fromLocal8Bit(argv[2]);
    setExecutableDirForTesting(QString::fromLocal8Bit(argv[3]));
    DataModule data;
    data.Con_Velho.Params = Connection::editParams(test::kServerPrefix + database);
    data.Con_Velho.Open();
    test::RecordingHost host;
    host.answer = [](const QString&) { return true; };
    offerRestore(data, host, {{copy, QFileInfo(copy).size()}, {}, QStringLiteral("gbak -c ...")});
    return 0;
}
