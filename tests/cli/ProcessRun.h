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

// The environment a program under test runs in: its own runtime folder, UTF-8.
inline QProcessEnvironment testEnvironment(const QString &runtimeDir, const QProcessEnvironment &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    env.insert("XDG_STATE_HOME", runtimeDir + "/state"); // vmisp-cli's log stays in the test's folder
    env.insert("LC_ALL", "C.UTF-8");
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    return env;
}

// The program under exactly this environment.
inline Run runWithEnvironment(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                              const QString &workingDir = {})
{
    QProcess process;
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

inline Run runProcess(const QString &program, const QStringList &args, const QString &runtimeDir,
                      const QProcessEnvironment &extra = {}, const QString &workingDir = {})
{
    return runWithEnvironment(program, args, testEnvironment(runtimeDir, extra), workingDir);
}
