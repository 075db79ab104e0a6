#pragma once
// The program as cron (or an administrator's script over ssh) starts it: installed where this
// user may not write, so that its files go to ~/Importador patrimônio/; run with no locale (the
// POSIX one), no display, no session folder, a plain PATH and HOME a folder of the test's.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

#include "TestDatabase.h"

namespace patrimonio::test {

struct ProgramEnd {
    int code = -1;
    QString out;  // standard output, as UTF-8
    QString err;  // standard error
};
// Both outputs, for a failure's message.
std::ostream& operator<<(std::ostream& os, const ProgramEnd& end);

class InstalledProgram {
public:
    // Copies the program into `folder`/bin, a folder this user may not write into; HOME is
    // `folder`/casa.
    explicit InstalledProgram(const TempFolder& folder);
    ~InstalledProgram();
    InstalledProgram(const InstalledProgram&) = delete;
    InstalledProgram& operator=(const InstalledProgram&) = delete;

    QString home() const { return home_; }
    // ~/Importador patrimônio/, with a trailing separator.
    QString filesFolder() const;

    // Runs it to its end.
    ProgramEnd run(const QStringList& arguments) const;
    // Starts it; the caller reads and waits.
    std::unique_ptr<QProcess> start(const QStringList& arguments) const;
    static ProgramEnd finish(QProcess& process);

private:
    QString bin_;
    QString home_;
};

// A register with the demo's rows and photos (the source's schema and view), made with the
// register generator.
QString makeRegister(const QString& path);
// A target register as the demo's: the schema, its own organs and units.
QString makeTarget(const QString& path);

}  // namespace patrimonio::test
