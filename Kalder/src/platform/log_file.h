// The log file: one line appended at a time, the file opened and closed again for
// each, so that no handle stays open between lines.
#ifndef KALDER_PLATFORM_LOG_FILE_H
#define KALDER_PLATFORM_LOG_FILE_H

#include <cstddef>
#include <string>

namespace kalder::platform {

// What a directory and a file name are joined with: '\\' on Windows, '/' elsewhere.
extern const char kPathSeparator;

// Opens path (narrow, in the system's code page) for appending, creating it if it
// is missing, with sharing open to other readers, writers and deleters; writes
// the line in one write at the end of the file; closes it. Text mode as the C
// runtime has it on the platform: on Windows each '\n' is written as "\r\n", on
// POSIX systems the bytes go as they are. Reports nothing: an empty path, a
// missing directory, no permission or a full disk lose the line. So does, on
// Windows, a path that names a device rather than a disk file (com5.log, NUL,
// con.txt, a pipe), unless it is written as one (\\.\COM5; \\.\C:\dir\x.log
// is a file, appended to as any); and, on POSIX
// systems, a path whose last component is a symbolic link that another user owns
// or that sits in a directory others may write to (common/log_path.h). Never
// raises a signal into the host.
// A line the file took only in part (the disk filled up, or the file reached a
// size limit, in the middle of it) is taken back: the file is cut back to the
// size it had right after that short write, less the bytes this call wrote, so
// that it holds whole lines only and the next line does not glue onto a torn
// one. Only this call's own bytes are cut: if the file has grown past them since
// (another writer appended), it is left as it is.
void AppendLine(const std::string& path, const char* bytes, std::size_t length);

// Creates path, or cuts it to length 0, with the same sharing; silent like
// AppendLine.
void TruncateFile(const std::string& path);

}  // namespace kalder::platform

#endif
