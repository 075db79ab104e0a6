#include "db/ServerCredentials.h"

#include <QFile>
#include <QStringList>

namespace patrimonio {

const QString kBuiltInUser = QStringLiteral("SYSDBA");
const QString kBuiltInPassword = QStringLiteral("quillfern");

namespace {

// A password file is a few lines; anything much larger is not one.
constexpr qint64 kLargestFile = 64 * 1024;

// The value of a NAME=value line as a shell reads it: without the quotes around it. Null when
// a quote is left open.
QString shellValue(const QString& raw) {
    const QString value = raw.trimmed();
    if (value.startsWith(u'"') || value.startsWith(u'\'')) {
        const QChar quote = value.at(0);
        if (value.size() < 2 || !value.endsWith(quote)) return {};
        return value.mid(1, value.size() - 2);
    }
    return value.isNull() ? QStringLiteral("") : value;
}

}  // namespace

QString packagePasswordFile() {
    const QString forTests = qEnvironmentVariable("IMPORTADOR_SERVER_PASSWORD_FILE");
    if (!forTests.isEmpty()) return forTests;
#ifdef Q_OS_WIN
    // Where a Windows installation of the server would keep its configuration: readable by the
    // administrators and the operators' group, as the group firebird on Linux.
    return qEnvironmentVariable("ProgramData", QStringLiteral("C:/ProgramData")) +
           QStringLiteral("/Importador patrimonio/SYSDBA.password");
#else
    return QStringLiteral("/etc/importador-firebird/SYSDBA.password");
#endif
}

bool isPackageServer(const QString& database) {
    const qsizetype colon = database.indexOf(u':');
    if (colon < 0) return false;
    const QString head = database.left(colon);
    const qsizetype slash = head.indexOf(u'/');
    if (slash < 0) return false;  // no port: Firebird's own 3050
    const QString host = head.left(slash).trimmed();
    return (host == QStringLiteral("127.0.0.1") ||
            host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) &&
           head.mid(slash + 1).trimmed() == QStringLiteral("3052");
}

ServerCredentials credentialsFromFile(const QString& file) {
    ServerCredentials c;
    QFile f(file);
    if (!f.exists()) return c;
    c.file = file;
    if (!f.open(QIODevice::ReadOnly)) {
        c.problem = ServerCredentials::Problem::Unreadable;
        c.detail = f.errorString();
        return c;
    }
    if (f.size() > kLargestFile) {
        c.problem = ServerCredentials::Problem::Malformed;
        return c;
    }
    QString user = kBuiltInUser;
    QString password;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString name = line.left(eq).trimmed();
        const QString value = shellValue(line.mid(eq + 1));
        if (name == QStringLiteral("ISC_USER") && !value.isEmpty()) user = value;
        if (name == QStringLiteral("ISC_PASSWORD")) password = value;
    }
    if (password.isEmpty()) {
        c.problem = ServerCredentials::Problem::Malformed;
        return c;
    }
    c.user = user;
    c.password = password;
    c.from = ServerCredentials::From::PackageFile;
    return c;
}

ServerCredentials credentialsFor(const QString& database) {
    if (!isPackageServer(database)) return {};
    return credentialsFromFile(packagePasswordFile());
}

}  // namespace patrimonio
