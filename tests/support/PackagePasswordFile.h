#pragma once
// Points the program at a password file of the test's for the package's server (or at none,
// with a path where no file is), whatever this machine has installed; the earlier choice comes
// back with the object's end. A program the test starts inherits it.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace patrimonio::test {

class PackagePasswordFile {
public:
    explicit PackagePasswordFile(const QString& path)
        : had_(qEnvironmentVariableIsSet(kName)), was_(qgetenv(kName)) {
        qputenv(kName, path.toUtf8());
    }
    ~PackagePasswordFile() {
        if (had_) {
            qputenv(kName, was_);
        } else {
            qunsetenv(kName);
        }
    }
    PackagePasswordFile(const PackagePasswordFile&) = delete;
    PackagePasswordFile& operator=(const PackagePasswordFile&) = delete;

private:
    static constexpr const char* kName = "IMPORTADOR_SERVER_PASSWORD_FILE";
    bool had_;
    QByteArray was_;
};

}  // namespace patrimonio::test
