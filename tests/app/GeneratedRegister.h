#pragma once
// A register made by the tests' generator (tests/fixtures), as the window tests open it:
// `--source PATH` or `--target PATH`, and its other options. Raises when it cannot be made.

#include <QProcess>
#include <QStringList>
#include <stdexcept>

namespace patrimonio::test {

inline void generateRegister(const QStringList& args) {
    QProcess gen;
    gen.setProcessChannelMode(QProcess::MergedChannels);
    gen.start(QStringLiteral(GENERATE_REGISTER), args);
    if (!gen.waitForFinished(600000) || gen.exitCode() != 0)
        throw std::runtime_error("generate_register failed: " + gen.readAll().toStdString());
}

}  // namespace patrimonio::test
