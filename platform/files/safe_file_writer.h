// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Replaces a file's whole content so that, whatever fails, the file holds
// either its old content or the new one, never a part: the new content goes
// to a new file in the same folder, which is written, synced to disk and
// then renamed over the old file. Where the file system allows, the new file
// has no name until it is done, and then the hidden name "." plus the
// file's name, ".kelvaro-save-" and six letters or digits, for the moment
// before the rename; elsewhere it has that name from the start. A failure
// removes it and throws the step's IoError ("Disk full", "File not found"
// ...). The folder is not created.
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
// Only a regular file is ever replaced or made. What is there and is not
// one, or what a link leads to, a device or a FIFO, gets the content written
// into it as a shell's redirection would, without waiting: a null device
// takes it, a FIFO nobody reads fails (ENXIO, "I/O error 6"), and so does a
// device that refuses the write. A folder is "File access denied".
//
// A file with more than one name (a hard link) stays one file: a rename
// would give only this name the new content. It is overwritten in place
// instead, the new content from its first byte and then cut to length, so a
// save cut short leaves the new content followed by part of the old one. So
// is a file in a folder that takes no new file but lets the file itself be
// written. An overwrite in place holds an exclusive lock (flock) on the file
// for its write, cut and sync; readFileStartBetweenSaves takes the shared
// one, so another instance never reads it half done.

#include "platform/files/file_path.h"

#include <QByteArray>

#include <functional>

namespace kelvaro::platform {

// Open: the new file or the one written in place. Lock: the lock an
// overwrite in place takes. Link: naming a new file that had no name.
enum class WriteStep { Open, Lock, Mode, Write, Sync, Link, Rename };

// For tests: returns an errno to make that step fail, or 0 to let it run.
// It is asked at each attempt of a step: a save whose file system refuses a
// file without a name (EOPNOTSUPP at the first Open) opens again, named.
using WriteFault = std::function<int(WriteStep)>;

void replaceFileContent(const FilePath& path, const QByteArray& content, const WriteFault& fault = {});

// The first `limit` bytes of the file, or all of it when it is shorter, in
// one bounded read, but not while a save of this program overwrites it in
// place: it waits for that a while (half a second at most) under the shared
// lock. The file is opened without blocking, in case a FIFO took its place.
// Throws IoError when it cannot be opened or read.
QByteArray readFileStartBetweenSaves(const FilePath& path, qsizetype limit);

// Removes the temporary files that saves to `path` left when they were cut
// short (killed between naming their file and their rename), and nothing
// else: a file counts only when it is named exactly as above, is a plain
// file of this user's with one name, no save is writing it, is at most
// `largestSize` bytes and `isAbandoned` accepts its content. An empty one counts once it is
// a while old, as a save that has just made its file has not locked it yet.
// Anything that fails on the way leaves the file where it is.
void removeAbandonedTemporaries(const FilePath& path, qint64 largestSize,
                                const std::function<bool(const QByteArray& content)>& isAbandoned);

} // namespace kelvaro::platform
