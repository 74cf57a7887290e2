// Windows only: the lines a process hands to the debugger output, collected in the
// process itself. OutputDebugString raises DBG_PRINTEXCEPTION_C with the text (in
// the ANSI code page) for a debugger to take; a vectored exception handler sees it
// first, copies it and lets the system go on as it would without one.
#ifndef KALDER_TESTS_SUPPORT_DEBUG_OUTPUT_CAPTURE_H
#define KALDER_TESTS_SUPPORT_DEBUG_OUTPUT_CAPTURE_H

#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

namespace kalder_test {

class DebugOutputCapture {
public:
  DebugOutputCapture() {
    {
      std::lock_guard<std::mutex> guard(Mutex());
      Lines().clear();
    }
    m_handler = AddVectoredExceptionHandler(1, &Handler);
  }
  ~DebugOutputCapture() { Restore(); }
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  // Every line received, in order, each as the debugger got it.
  std::vector<std::string> Received() const {
    std::lock_guard<std::mutex> guard(Mutex());
    return Lines();
  }
  // All of them, one after the other, as a console would show them.
  std::string Text() const {
    std::string all;
    for (const std::string& line : Received()) all += line;
    return all;
  }
  void Restore() {
    if (m_handler == nullptr) return;
    RemoveVectoredExceptionHandler(m_handler);
    m_handler = nullptr;
  }

private:
  static constexpr DWORD kPrintException = 0x40010006;  // DBG_PRINTEXCEPTION_C

  static LONG CALLBACK Handler(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == kPrintException && record->NumberParameters >= 2) {
      // [0]: length with the terminator, [1]: the text.
      const auto length = static_cast<std::size_t>(record->ExceptionInformation[0]);
      const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
      std::string line;
      if (text != nullptr && length > 0) line.assign(text, length - 1);
      // A buffer that was not terminated where its length says shows as a stray
      // byte here, which the tests look for.
      if (text != nullptr && length > 0 && text[length - 1] != '\0') line += "<unterminated>";
      std::lock_guard<std::mutex> guard(Mutex());
      Lines().push_back(line);
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }

  void* m_handler = nullptr;
};

}  // namespace kalder_test

#endif
