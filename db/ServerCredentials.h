#pragma once
// Where the user name and password for a Firebird server come from: the one place that knows.
// The program's own server (127.0.0.1:3052, run by the package importador-patrimonio-servidor)
// has a random SYSDBA password, kept in a file that root and the group firebird read, in the
// form of Debian's own SYSDBA.password (ISC_USER= / ISC_PASSWORD= lines). Any other server, and
// this one when set up the way the program always expected (no such file), take the built-in
// password.

#include <QString>

namespace patrimonio {

// The password every server of the program had before the package made one of its own. It is
// public: it may be printed, the package's never is.
extern const QString kBuiltInUser;
extern const QString kBuiltInPassword;

struct ServerCredentials {
    enum class From {
        BuiltIn,      // no package's file (or not the package's server)
        PackageFile,  // read from the package's file
    };
    // Why the package's file, which exists, gave nothing: the built-in password is handed on,
    // and the server refuses it.
    enum class Problem {
        None,
        Unreadable,  // this user may not read it: not in the group firebird
        Malformed,   // no ISC_PASSWORD line with a value
    };

    QString user = kBuiltInUser;
    QString password = kBuiltInPassword;
    From from = From::BuiltIn;
    Problem problem = Problem::None;
    QString file;    // the package's file, when one was looked at
    QString detail;  // the system's words when it could not be read
};

// The package's file on this system (on Windows another place than on Linux). Tests name
// another file in the environment variable IMPORTADOR_SERVER_PASSWORD_FILE.
QString packagePasswordFile();

// The package's server: 127.0.0.1 or localhost, port 3052, as a database string names it
// ("127.0.0.1/3052:/caminho/banco.fdb").
bool isPackageServer(const QString& database);

// What `file` gives: the built-in credentials when it does not exist.
ServerCredentials credentialsFromFile(const QString& file);

// The credentials for a connect to `database` (a database string): the package's file for its
// server, the built-in ones for any other server and for a bare path.
ServerCredentials credentialsFor(const QString& database);

}  // namespace patrimonio
