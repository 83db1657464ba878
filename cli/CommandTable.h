#pragma once

#include "cli/CliArgs.h"

#include <QStringList>

struct ChipModel;

// One row per command of vmisp-cli.
struct CliCommand {
    const char *name;
    const char *help; // --help of the command, ending with an example
    // Runs it; `model` is the -c model's row when needsChip, else null.
    int (*run)(const Options &o, const ChipModel *model);
    bool needsChip; // talks to a chip: the link options and the model are checked first
    // May run on several ports at once (-p more than once, --ports-matching).
    bool (*severalBoards)(const Options &o);
    // Its own options: flags, and options that take a value.
    QStringList flags;
    QStringList valued;
    // What an option it does not take is refused with; null: the option's name.
    const char *wrongOption = nullptr;
};

// The row of a command name, or nullptr.
const CliCommand *findCommand(const QString &name);
