#pragma once
// What the program was asked to do on its command line. With no arguments (or only the
// toolkit's own window options, such as -platform) it opens the window; with a subcommand it
// runs without a window:
//   importador importar ORIGEM DESTINO [--qualidade N] [--voltar-se-falhar] [--simular]
//   importador fotos BANCO... [--ignorar 9,30,105] [--qualidade N] [--compactar] [--simular]
//   importador --help | --version

#include <QString>
#include <QStringList>

namespace patrimonio {

struct CommandLine {
    enum class Command { Window, Import, Photos, Help, Version, Invalid };
    Command command = Command::Window;
    QString source;         // import: "Banco com as informações."
    QString target;         // import: "Banco a ser atualizado."
    QStringList databases;  // photos: one pass per database, in this order
    // "% Compressão", as the window's box starts.
    QString quality = QStringLiteral("60");
    QString skipList;               // photos: "Código dos bens a serem ignorados..."
    bool compact = false;           // photos: "Sim" to the compaction after a pass
    bool restoreOnFailure = false;  // import: "Sim" to the way back after a failed import
    bool simulate = false;          // both: "Simular, sem alterar o banco"
    QString error;                  // Invalid: what is wrong, in the operator's words
};

// `arguments` as the program got them, the program's name first.
CommandLine parseCommandLine(const QStringList& arguments);

// True when the arguments ask for a run without the window (or for help, a version, or are
// wrong for one): the window is not opened then.
bool wantsCommandLine(const QStringList& arguments);

QString helpText();
QString versionText();

}  // namespace patrimonio
