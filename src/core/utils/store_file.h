#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

namespace vorda {

// The one way a store file of the data folder is written: the bytes go to a
// temporary file in the same folder (".<name>.<hex>.tmp", locked while it is
// written), are flushed to the disk, and the temporary file is renamed over
// the store. A kill at any moment leaves the old store or the new one.
// `midway` (a test seam) runs after part of the bytes reached the temporary
// file; whatever it throws ends the write like a failure would.
// Raises VordaError with a readable sentence; the store is then unchanged.
void writeStoreFile(const QString& path, const QByteArray& bytes, const std::function<void()>& midway = {});

// Keeps a copy of the store at `path` as `backupPath` (written as a store is),
// then removes the oldest files of the folder that match `backupPattern` (a
// wildcard pattern) until at most `kept` remain. False when the copy failed.
bool keepStoreBackup(const QString& path, const QString& backupPath, const QString& backupPattern, int kept = 3);

// Removes the temporary files that writes killed midway left in `folder`
// (never one that a running write still holds). Gives how many went.
int removeLeftoverStoreTemporaries(const QString& folder);

} // namespace vorda
