#pragma once

#include "cli/CliArgs.h"

#include <QMap>
#include <QString>
#include <QStringList>

struct CliCommand;

// A project's vmisp.ini: key = value lines, "#" or ";" comments, an optional
// [vmisp] header. Every key is one the tool knows; a typo is refused, not
// passed over.
struct ProjectFile {
    QString path; // empty when none was found
    struct Value {
        QString text;
        int line = 0;
    };
    QMap<QString, Value> values;

    // vmisp.ini in `folder` or the nearest folder above it. A file that
    // another user owns or anyone may write is not taken: its settings would
    // reach the chip. False with the reason when the file found is refused.
    static bool find(const QString &folder, ProjectFile &file, QString &error, QString &skipped);
    bool parse(const QByteArray &text, QString &error);
    // Where a value came from, as -v says it: "vmisp.ini:3".
    QString sourceOf(const QString &key) const;
};

// The keys a vmisp.ini may set.
const QStringList &projectFileKeys();

// Fills what the command line left unset, from VMISP_PORT, VMISP_CHIP and
// VMISP_BAUD, then from the project's vmisp.ini: the port, model, baud rate,
// boot entry and, for write and verify, the firmware and write's --verify and
// --skip-unchanged. With -v each value's source is said on stderr.
// ExitDone, or an input error's code.
int applyProjectDefaults(Options &o, const CliCommand &command);
