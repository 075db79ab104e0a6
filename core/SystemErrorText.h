#pragma once
// The one table of the system's reasons an operator meets when a file cannot be written or
// read (a full disk, no permission, a read-only disk, a missing file...), in Portuguese, with
// the system's own words kept in parentheses for the technician. Every writer of files says
// its failures through it: the whole-file writer (photos, copies, logs), the run's log, the
// error log.

#include <QString>

namespace patrimonio {

// The error number of the call that just failed (errno; on Windows the C runtime's too).
int lastSystemError();

// "o disco está cheio (No space left on device)": the reason in Portuguese with the system's
// words, or the system's words alone for a reason the table does not hold. 0 gives "".
QString systemReason(int errorNumber);

// The reason of `errorNumber`, or Qt's own words when the system gave none.
QString systemReasonOr(int errorNumber, const QString& qtWords);

// "<path>: o disco está cheio (No space left on device)": a fault always names its file.
QString fileFault(const QString& path, int errorNumber);

// The disk (or the user's share of it) has no room left: more files will not fit either.
bool isOutOfRoom(int errorNumber);

// When Qt says only "Unknown error" (or nothing) for a write that failed, the cause is looked
// for where it can be told: the folder of `path` full, read-only or not writable. 0 when none
// of these holds.
int probableWriteError(const QString& path);

// A message from the database server or its tools that carries a system's reason in its
// English words ("... .fbk: No space left on device"): the Portuguese reason first, the
// server's whole text in parentheses. Any other message is returned as it is.
QString withSystemReason(const QString& serverMessage);

}  // namespace patrimonio
