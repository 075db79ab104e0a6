/*
 * Installs a copy of the program in a test folder and runs it as an unattended job would, and
 * builds register databases for the tests. The constructor copies the program into bin_ and makes
 * that folder unwritable. The destructor gives back write access so the temporary folder can be
 * deleted. start launches the program with a trimmed environment, finish waits for it and collects
 * what it printed, and run does both in turn. makeRegister and makeTarget create a database from
 * fixture SQL and then fill it with the register generator.
 */
#include "ProgramRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <stdexcept>

namespace patrimonio::test {

namespace {

// Merged channels let readAll on failure report both outputs. A process that doesn't finish within
// 600000 ms (ten minutes), or exits with a nonzero code, throws.
void generate(const QStringList& args) {
    QProcess gen;
    gen.setProcessChannelMode(QProcess::MergedChannels);
    gen.start(QStringLiteral(GENERATE_REGISTER), args);
    if (!gen.waitForFinished(600000) || gen.exitCode() != 0)
        throw std::runtime_error("generate_register failed: " + gen.readAll().toStdString());
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const ProgramEnd& end) {
    return os << "exit " << end.code << "\n--- stdout\n"
              << end.out.toStdString() << "--- stderr\n"
              << end.err.toStdString();
}

InstalledProgram::InstalledProgram(const TempFolder& folder)
    : bin_(folder.path(QStringLiteral("bin"))), home_(folder.path(QStringLiteral("casa"))) {
    QDir().mkpath(bin_);
    QDir().mkpath(home_);
    const QString program = bin_ + QStringLiteral("/importador");
    if (!QFile::copy(QStringLiteral(IMPORTADOR_PROGRAM), program))
        throw std::runtime_error("the program could not be copied");
    // Where only an administrator writes: root is kept out by the folder's owner, anyone else
    // by its mode.
    if (geteuid() == 0) {
        if (chown(QFile::encodeName(bin_).constData(), 65534, 65534) != 0)
            throw std::runtime_error("chown failed");
    } else {
        chmod(QFile::encodeName(bin_).constData(), 0555);
    }
}

InstalledProgram::~InstalledProgram() {
    // The temporary folder can then be removed.
    chmod(QFile::encodeName(bin_).constData(), 0755);
}

QString InstalledProgram::filesFolder() const {
    return home_ + QStringLiteral("/Importador patrimônio/");
}

std::unique_ptr<QProcess> InstalledProgram::start(const QStringList& arguments) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // keys() returns a copy, so removing entries inside the loop doesn't disturb the iteration.
    for (const QString& name : env.keys()) {
        if (name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE") ||
            name.startsWith(QLatin1String("LC_")) || name == QLatin1String("DISPLAY") ||
            name == QLatin1String("WAYLAND_DISPLAY") || name == QLatin1String("XDG_RUNTIME_DIR") ||
            name.startsWith(QLatin1String("QT_"))) {
            env.remove(name);
        }
    }
    // HOME points at home_, so the program's files land under filesFolder().
    env.insert(QStringLiteral("HOME"), home_);
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(home_);
    process->start(bin_ + QStringLiteral("/importador"), arguments);
    // Callers always receive a process that has started; a failed start throws instead.
    if (!process->waitForStarted()) throw std::runtime_error("the program did not start");
    return process;
}

ProgramEnd InstalledProgram::finish(QProcess& process) {
    // The wait's result isn't checked, so both outputs are read whether the process ended or hit
    // the 900000 ms limit.
    process.waitForFinished(900000);
    ProgramEnd end;
    // A crash or an unhandled signal gives -1. A SIGINT the program catches still ends normally,
    // which is why the tests see 130.
    end.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    end.out = QString::fromUtf8(process.readAllStandardOutput());
    end.err = QString::fromUtf8(process.readAllStandardError());
    return end;
}

ProgramEnd InstalledProgram::run(const QStringList& arguments) const {
    // The process is destroyed when run returns, after finish has read everything from it.
    const std::unique_ptr<QProcess> process = start(arguments);
    return finish(*process);
}

QString makeRegister(const QString& path) {
    // A source register gets the schema plus the source view and is generated with --source; a
    // target gets the schema only.
    createDatabase(path, fixtureFile("schema.sql") + fixtureFile("source-view.sql"));
    generate({QStringLiteral("--source"), path});
    return path;
}

QString makeTarget(const QString& path) {
    createDatabase(path, fixtureFile("schema.sql"));
    generate({QStringLiteral("--target"), path});
    return path;
}

}  // namespace patrimonio::test
