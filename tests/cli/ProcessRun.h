#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A program run as a user runs it: a runtime folder of the test's own (so only
// the test's virtual chips are listed), a UTF-8 locale, extra variables on top.
struct Run {
    int exitCode = -1; // -1: it did not finish, or crashed
    QString out;
    QString err;
};

inline Run runProcess(const QString &program, const QStringList &args, const QString &runtimeDir,
                      const QProcessEnvironment &extra = {}, const QString &workingDir = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    env.insert("LC_ALL", "C.UTF-8");
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, args);
    Run r;
    if (!process.waitForFinished(120000))
        return r;
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}
