// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Replaces a file's whole content so that, whatever fails, the file holds
// either its old content or the new one, never a part: the new content goes
// to a new file in the same folder, which is written, synced to disk and
// then renamed over the old file. The new file is named "." plus the file's
// name, ".kelvaro-save-" and six letters or digits, made so that it is
// new (O_EXCL) and locked (flock) from just after its making to its rename.
// A failure removes it and throws the step's IoError ("Disk full", "File not
// found" ...); a save killed on the way leaves it, unlocked, for
// removeAbandonedTemporaries. The folder is not created.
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
// owner; a new one gets the mode the umask gives. One whose mode says it is
// read-only is not replaced ("File access denied"), whoever saves.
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

// Open: the new file or the one written in place. Lock: the new file's
// lock, or the one an overwrite in place takes. Mode: the replaced file's
// mode and owner, given to the new one.
enum class WriteStep { Open, Lock, Mode, Write, Sync, Rename };

// For tests: returns an errno to make that step fail, or 0 to let it run.
// It is asked each time a step runs: a save whose new file a clean-up took
// before it was locked makes another, and asks for Open and Lock again.
using WriteFault = std::function<int(WriteStep)>;

void replaceFileContent(const FilePath& path, const QByteArray& content, const WriteFault& fault = {});

// The first `limit` bytes of the file, or all of it when it is shorter, in
// one bounded read, but not while a save of this program overwrites it in
// place: it waits for that a while (half a second at most) under the shared
// lock. The file is opened without blocking, in case a FIFO took its place.
// Throws IoError when it cannot be opened or read.
QByteArray readFileStartBetweenSaves(const FilePath& path, qsizetype limit);

// Removes the temporary files that saves to `path` left when they were
// killed before their rename, and nothing else: a file counts only when it
// is named exactly as above, is a plain file of this user's with one name,
// is at most `largestSize` bytes and is not locked, which a running save's
// file is. What it holds is not read. A running save whose file is taken in
// the moment before its lock makes another. Anything that fails on the way
// leaves the file where it is.
void removeAbandonedTemporaries(const FilePath& path, qint64 largestSize);

} // namespace kelvaro::platform
