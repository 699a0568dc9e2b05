// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Replaces a file's whole content so that, whatever fails, the file holds
// either its old content or the new one, never a part: the new content goes
// to a temporary file in the same folder, named after the file plus "." and
// six letters or digits, which is written, synced to disk and then renamed
// over the old file. A failure removes the temporary file and throws the
// step's IoError ("Disk full", "File not found" ...). The folder is not
// created.
//
// Paths are the bytes the system uses, whatever their encoding. The folder
// is opened once and everything in it is named relative to it, so a path as
// long as the system takes can be saved to, though the temporary name is
// longer.
//
// A path that is a symbolic link, as dotfile managers make, is written
// through: the link's target gets the new content, in the target's folder,
// and the link stays. A dangling link or a loop of links is an error, not a
// new file. The file being replaced keeps its mode and, where allowed, its
// owner; one whose mode says it is read-only is not replaced ("File access
// denied"), whoever saves.
//
// A file with more than one name (a hard link) stays one file: a rename
// would give only this name the new content. It is overwritten in place
// instead, the new content from its first byte and then cut to length, so a
// save cut short leaves the new content followed by part of the old one.

#include "platform/files/file_path.h"

#include <QByteArray>

#include <functional>

namespace kelvaro::platform {

enum class WriteStep { Open, Mode, Write, Sync, Rename };

// For tests: returns an errno to make that step fail, or 0 to let it run.
using WriteFault = std::function<int(WriteStep)>;

void replaceFileContent(const FilePath& path, const QByteArray& content, const WriteFault& fault = {});

// Removes the temporary files that saves to `path` left when they were cut
// short (killed between their first write and their rename), and nothing
// else: a file counts only when it is named as above, is a plain file of
// this user's with one name, no save is writing it, is at most `largestSize`
// bytes and `isAbandoned` accepts its content. An empty one counts once it is
// a while old, as a save that has just made its file has not locked it yet.
// Anything that fails on the way leaves the file where it is.
void removeAbandonedTemporaries(const FilePath& path, qint64 largestSize,
                                const std::function<bool(const QByteArray& content)>& isAbandoned);

} // namespace kelvaro::platform
