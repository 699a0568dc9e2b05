#pragma once

// Replaces a file's whole content so that, whatever fails, the file holds
// either its old content or the new one, never a part: the new content goes
// to a temporary file in the same folder, which is flushed, synced to disk
// and then renamed over the old file. A failure removes the temporary file
// and throws the step's IoError ("Disk full", "File not found" ...).
// The folder is not created.
//
// A path that is a symbolic link, as dotfile managers make, is written
// through: the link's target gets the new content, in the target's folder,
// and the link stays. A dangling link or a loop of links is an error, not a
// new file. The file being replaced keeps its mode and, where allowed, its
// owner; one whose mode says it is read-only is not replaced ("File access
// denied"), whoever saves.

#include <QByteArray>
#include <QString>

#include <functional>

namespace kelvaro::platform {

enum class WriteStep { Open, Write, Flush, Sync, Rename };

// For tests: returns an errno to make that step fail, or 0 to let it run.
using WriteFault = std::function<int(WriteStep)>;

void replaceFileContent(const QString& path, const QByteArray& content, const WriteFault& fault = {});

} // namespace kelvaro::platform
