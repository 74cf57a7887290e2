/// @file
/// CStatusLog: timestamped status lines and serial traffic dumps.
///
/// A host logs through the shared object (CStatusLog::GetHandle()) or through
/// private objects (CreateInstance / DeleteInstance). Each object has its own log
/// file, enabled flag and lock; it starts disabled. A line is
///
///     20261223 14:05:09      42ms: the message as formatted
///
/// local date and time, the time since the object's previous line (milliseconds, or
/// "min" and minutes from one minute up), ": ", then the message. No newline is
/// added: end the format with one. Each line is appended to the log file in one
/// write (the file is opened and closed for every line, so it may be read, rotated
/// or deleted at any time) and echoed to the developer console: the debugger
/// output on Windows; elsewhere one datagram a line to the user's
/// `kalder console` socket, or standard error where KALDER_CONSOLE=stderr
/// asks. A line longer than 2999 UTF-16 units is cut there, never in the file;
/// elsewhere invalid UTF-8 shows there as U+FFFD. The elapsed part of an
/// object's first line counts from the object's creation. Failure to write is silent (no file
/// set, missing directory, no permission, full disk, no viewer, closed or broken
/// stderr): the host never stops because of the log, and no exception leaves the
/// library.
///
///     CStatusLog* log = CStatusLog::GetHandle();
///     log->SetLogFile("gnss.log", "/var/log/myhost", true);   // enables it
///     log->Log("fix %d, hdop %.1f\n", 3, 0.9);
///     log->LogData(true, bytes, n, false);                     // "<COM1><ASCII>..."
///
/// Hooks: SetExternLogFn diverts the output of every object in the process to the
/// host. The text hook receives each formatted message (no prefix), whether or not
/// the object is enabled, while the object's lock is held: it may log again through
/// the same object (the message it was handed stays as it is meanwhile), but must
/// not wait for another thread that logs through it. The message is valid only
/// during the call. While the text hook takes the messages, nothing is written and
/// the elapsed time of the next written line still counts from the last line
/// written. The data hook receives LogData's arguments unchanged, with no lock
/// held. Hooks may be set and cleared from any thread at any time; each log call
/// reads each hook once and keeps to what it read. A hook must not throw. From
/// a host built with the library's own compiler (GCC, or clang in its GNU mode),
/// an exception a hook throws is caught in the library and the call returns
/// false (the 32-bit Windows build cannot catch it: the process ends). From a
/// host built with MSVC or clang-cl, no exception can cross between the host's
/// hook and the library at all. The hook gets the object the host holds: the
/// one GetHandle or CreateInstance gave it.
///
/// Thread safety: every operation may be called from any thread.
///
/// Binary interface: CStatusLog holds nothing but its virtual table pointer; the
/// slot order is SetLogFile, Log, Enable, LogData, destructor. On Windows the
/// DLL serves hosts built with MSVC or clang-cl too, under MSVC's names and
/// calling conventions (on 32-bit x86 __thiscall, Log __cdecl), with MSVC's
/// type information: typeid and dynamic_cast work on the objects the library
/// hands out as on the host's own (they are of a class derived from
/// CStatusLog). Objects from CreateInstance go back through DeleteInstance.
#ifndef KALDER_CSTATUSLOG_H
#define KALDER_CSTATUSLOG_H

#include <kalder/kalder_export.h>

/// Lets GCC and clang check Log's arguments against its format.
#if defined(__GNUC__) || defined(__clang__)
#define KALDER_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define KALDER_PRINTF_FORMAT(fmt, first)
#endif

class CStatusLog;

/// The host's text hook: gets the formatted message; its result is Log's result.
typedef bool (*ExternLogFn)(CStatusLog* log, const char* message);
/// The host's data hook: gets LogData's arguments; its result is LogData's result.
typedef bool (*ExternLogDataFn)(CStatusLog* log, bool port1,
                                const unsigned char* data, int length, bool hex);

/// The status log interface, as the file's description says: get an object from
/// GetHandle or CreateInstance. Every operation may be called from any thread.
class KALDER_EXPORT CStatusLog {
public:
  /// The interface holds no state: constructing, copying and assigning it do
  /// nothing. The library's objects come from GetHandle and CreateInstance.
  CStatusLog();
  /// Copies nothing (the interface has no state).
  CStatusLog(const CStatusLog& other);
  /// Assigns nothing (the interface has no state); returns *this.
  CStatusLog& operator=(const CStatusLog& other);

  /// Log file = directory + separator + fileName, the separator being '/' (on
  /// Windows '\\'); none is added when the directory already ends in '/' or
  /// '\\': ("a.log", "/var/log") and ("a.log", "/var/log/") give
  /// "/var/log/a.log", ("a.log", ".") gives "./a.log". Paths are narrow strings
  /// (on Windows in the ANSI code page). Enables the object. With append false the
  /// file is emptied (or created) at once; with append true it is left as it is
  /// and lines go to its end. A null or empty fileName or directory changes
  /// nothing, the enabled flag included. The file is created with mode 0666 less
  /// the umask (on Windows with sharing open to other readers, writers and
  /// deleters). On POSIX systems a symbolic link as the file's last component is
  /// followed only when it belongs to the user (or root) and sits in a directory
  /// that neither its group nor others may write to, link by link; through any
  /// other link, whatever fs.protected_symlinks says, nothing is emptied or
  /// written (the lines are lost, silently). On Windows `\\.\C:\dir\x.log` is
  /// a file like `C:\dir\x.log`, while `\\.\COM5` names the device itself.
  virtual void SetLogFile(const char* fileName, const char* directory, bool append) = 0;

  /// printf-style message, formatted as C99 and glibc format it on every system
  /// (on Windows too: "1e-05", "inf", \%hhd, \%zu, \%F, \%j as on Linux; no
  /// positional arguments, wide characters only in ASCII). A message of up to
  /// 2999 characters is logged whole; a longer one, a format that fails or a
  /// null format is logged as an empty message after its prefix: a message is
  /// never cut. A disabled object with no text hook returns at once. Returns the
  /// text hook's result when a hook is set (false if the hook throws, where the
  /// library can catch it: not on 32-bit Windows, nor from an MSVC-built host;
  /// see Hooks above), true otherwise (also when the file cannot be written).
  virtual bool Log(const char* format, ...) KALDER_PRINTF_FORMAT(2, 3) = 0;

  /// Turns writing to the file and console on or off (hooks are not affected).
  virtual void Enable(bool enable) = 0;

  /// Logs length bytes that passed over serial port 1 (port1 true) or 2, tagged
  /// "<COM1>" or "<COM2>": hex true gives "<COM1>24 47 0D 0A \n" (two upper-case
  /// digits and a space per byte), hex false gives "<COM1><ASCII>" and the bytes as
  /// text, up to a zero byte, then "\n". Null data or a length of zero or less is
  /// a block of no bytes ("<COM2>\n"). A block too long for one message (more than
  /// 997 bytes in hex, 2985 as text) is logged over as many consecutive lines as
  /// it needs, each tagged, each with as many whole bytes as fit. The message goes
  /// through Log: the enabled flag and the text hook apply. With the data hook set,
  /// the hook gets the arguments unchanged instead and its result is returned
  /// (false if it throws, where the library can catch it, as for Log);
  /// otherwise the result is true.
  virtual bool LogData(bool port1, const unsigned char* data, int length, bool hex) = 0;

  virtual ~CStatusLog();

  /// The shared object, made on the first call (also when several threads make
  /// their first call at once); the same pointer every time. It belongs to the
  /// library and lives until the library is unloaded. Null only if the first call
  /// finds no memory for it (the next call tries again).
  static CStatusLog* GetHandle();
  /// Does nothing: the shared object lives on.
  static void DelHandle();
  /// A new private object (disabled, no file), or null if it cannot be allocated.
  static CStatusLog* CreateInstance();
  /// Destroys an object from CreateInstance; null does nothing. The shared object
  /// is not the host's to destroy: passing it does nothing.
  static void DeleteInstance(CStatusLog* log);
  /// Sets both process-wide hooks; either may be null.
  static void SetExternLogFn(ExternLogFn textFn, ExternLogDataFn dataFn);
  /// Clears both hooks.
  static void ClearExternalLogFn();
};

#endif
