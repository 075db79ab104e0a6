#include "db/OtherVersion.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include "db/ServerCredentials.h"
#include "db/ServiceManager.h"

namespace patrimonio {

namespace {

// The header page as Firebird lays it out: the page type (1 for a header) in the first byte,
// the page size at 0x10 and the on-disk structure's major number at 0x12, both 16 bits in the
// byte order of the machine that wrote the file (little-endian on every PC). Firebird sets the
// high bit of that number; InterBase, from which it was forked, does not.
constexpr int kPageTypeAt = 0;
constexpr char kHeaderPageType = 1;
constexpr int kPageSizeAt = 0x10;
constexpr int kOdsAt = 0x12;
constexpr quint16 kFirebirdMark = 0x8000;

// This server's engine: Firebird 3 reads structure 12 and no other.
constexpr int kThisServersStructure = 12;

// Where the package's server keeps its databases. Its SYSDBA password (ISC_USER= and
// ISC_PASSWORD= lines, readable by the group firebird) is where ServerCredentials reads it: a
// restore reads it from there, so that it never stands on a command line.
const QString kServerDataFolder = QStringLiteral("/var/lib/importador-firebird/data/");
const QString kServerAddress = QStringLiteral("127.0.0.1:3052");
const QString kServerDatabasePrefix = QStringLiteral("127.0.0.1/3052:");

QString quoted(const QString& path) {
    return u'"' + path + u'"';
}

QString olderWay(const OnDiskStructure& ods, const QString& path) {
    const QFileInfo file(path);
    const QString name = file.fileName().isEmpty() ? QStringLiteral("banco.fdb") : file.fileName();
    const QString base =
        file.completeBaseName().isEmpty() ? QStringLiteral("banco") : file.completeBaseName();
    const QString backup = base + QStringLiteral(".fbk");
    const QString restored = kServerDataFolder + base + QStringLiteral("-fb3.fdb");
    const QString madeBy = ods.madeBy();
    return QStringLiteral(
               "O banco foi criado pelo %1 (estrutura em disco %2); este servidor é um "
               "Firebird 3 e não abre bancos %9.\nPara trazê-lo para cá:\n"
               "1. No computador que tem o %1, faça uma cópia de segurança com o gbak de lá "
               "(com o caminho do banco naquele computador): gbak -b -user SYSDBA -password "
               "<senha de lá> %3 %4\n"
               "2. Traga o arquivo %5 para este computador e restaure-o com o gbak daqui, num "
               "banco novo na pasta do servidor (a senha vem do arquivo do servidor, que o "
               "grupo firebird lê, e não aparece na linha de comando): (set -a; . %6; gbak -c "
               "%4 %7)\n"
               "3. Escolha o banco novo, %8, no lugar deste.")
        .arg(madeBy, QString::number(ods.major), quoted(name), quoted(backup), backup,
             packagePasswordFile(), quoted(kServerDatabasePrefix + restored), restored,
             ods.firebird ? QStringLiteral("de versões anteriores")
                          : QStringLiteral("do InterBase"));
}

QString newerWay(const OnDiskStructure& ods, bool barePath) {
    QString reason =
        QStringLiteral(
            "O banco foi criado pelo %1 (estrutura em disco %2), mais novo que este servidor, "
            "um Firebird 3, que não o abre nem restaura uma cópia de segurança feita lá. Um "
            "servidor "
            "%1 respondendo em %3, no lugar deste, o abriria: o programa conversa com ele.")
            .arg(ods.madeBy(), QString::number(ods.major), kServerAddress);
    if (barePath) {
        reason += QStringLiteral(
            "\nO modo só das fotos e a compactação abrem o arquivo com o motor do Firebird 3 do "
            "próprio programa e não servem para este banco.");
    }
    return reason;
}

}  // namespace

QString OnDiskStructure::madeBy() const {
    if (!firebird) return QStringLiteral("InterBase");
    switch (major) {
        case 10:
            return QStringLiteral("Firebird 1.x");
        case 11:
            return QStringLiteral("Firebird 2.x");
        case 12:
            return QStringLiteral("Firebird 3");
        case 13:
            return QStringLiteral("Firebird 4 ou 5");
        default:
            return major < 10 ? QStringLiteral("InterBase ou um Firebird muito antigo")
                              : QStringLiteral("Firebird mais novo que o 5");
    }
}

std::optional<OnDiskStructure> onDiskStructureOfHeader(const QByteArray& firstBytes) {
    if (firstBytes.size() < kOdsAt + 2 || firstBytes.at(kPageTypeAt) != kHeaderPageType) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(firstBytes.constData());
    const quint16 pageSize = qFromLittleEndian<quint16>(bytes + kPageSizeAt);
    const quint16 ods = qFromLittleEndian<quint16>(bytes + kOdsAt);
    // A page size of 1 to 32 KB (0 stands for 64 KB in 16 bits) and a plausible structure.
    const bool sized = pageSize == 0 || (pageSize >= 1024 && pageSize % 1024 == 0);
    const int major = ods & ~kFirebirdMark;
    if (!sized || major == 0 || major > 100) return std::nullopt;
    return OnDiskStructure{major, (ods & kFirebirdMark) != 0};
}

std::optional<OnDiskStructure> onDiskStructureOfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return onDiskStructureOfHeader(file.read(kOdsAt + 2));
}

std::optional<OnDiskStructure> onDiskStructureInMessage(const QString& message) {
    static const QRegularExpression found(QStringLiteral("on-disk structure .*found (\\d+)\\.\\d+"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = found.match(message);
    if (!match.hasMatch()) return std::nullopt;
    // The engine strips Firebird's mark before it says the number: InterBase's files read
    // the same here, and only the header tells them apart.
    return OnDiskStructure{match.captured(1).toInt(), true};
}

std::optional<OnDiskStructure> onDiskStructureOf(const QString& database, const QString& message) {
    const ServerDatabase where = ServerDatabase::of(database);
    if (where.onThisMachine()) {
        if (const auto header = onDiskStructureOfFile(where.database)) return header;
    }
    return onDiskStructureInMessage(message);
}

QString otherVersionReason(const QString& database, const QString& message) {
    const ServerDatabase where = ServerDatabase::of(database);
    const std::optional<OnDiskStructure> ods = onDiskStructureOf(database, message);
    if (!ods || (ods->firebird && ods->major == kThisServersStructure)) {
        return QStringLiteral(
            "O banco foi criado por outra versão do Firebird e não pode ser aberto aqui.");
    }
    if (ods->firebird && ods->major > kThisServersStructure) {
        return newerWay(*ods, where.server.isEmpty());
    }
    return olderWay(*ods, where.database);
}

}  // namespace patrimonio
