#pragma once

#include <QString>
#include <QStringList>

// How running virtual chips show up in the tool's port list: each vm32sim
// leaves a small file, "<port path>\t<model>", named by its pid, in the
// user's runtime directory while it serves. The folder is
// $XDG_RUNTIME_DIR/vm32sim (or Qt's fallback runtime folder); the tool reads it.
namespace VirtualPortRegistry {

QString directory();
// Announces the port; the returned path is the file to remove at exit (empty on failure).
QString add(const QString &portPath, const QString &model);

} // namespace VirtualPortRegistry
