// A C++ host built against the public headers only (in the build tree, and
// again as a separate project against the installed package). It calls every
// virtual operation of CStatusLog and CENTime through base pointers and
// references, so each call goes through the slot the header gives it, and checks
// that the library's object did what that slot's operation does. It also reads
// the slot numbers the header compiles to and compares the library's exported
// virtual tables with the exported functions they must hold.
//
// Exits 0 when everything holds; prints each failure.
#include <kalder/CENTime.h>
#include <kalder/CStatusLog.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

int g_failures = 0;

#define HOST_CHECK(cond) \
  do { \
    if (!(cond)) { \
      std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++g_failures; \
    } \
  } while (0)

// Hides what p points to from the optimiser, so that a virtual call on it cannot
// be resolved at compile time: it must load the slot from the object's table.
template <class T>
T* Opaque(T* p) {
  asm volatile("" : "+r"(p));
  return p;
}

// The Itanium C++ ABI represents a pointer to a virtual member function as 1
// plus the slot's byte offset in the virtual table.
template <class M>
long SlotOf(M member) {
  struct Raw {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  } raw{};
  static_assert(sizeof(M) == sizeof(Raw), "Itanium member function pointer");
  std::memcpy(&raw, &member, sizeof raw);
  if ((raw.ptr & 1) == 0) return -1;  // not virtual
  return static_cast<long>((raw.ptr - 1) / sizeof(void*));
}

#ifdef _WIN32
void* Exported(const char* mangled) {
  return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("Kalder.dll"), mangled));
}
#else
void* Exported(const char* mangled) { return dlsym(RTLD_DEFAULT, mangled); }
#endif

// The functions in the virtual table of an object the library constructed.
void* const* TableOf(const void* object) { return *static_cast<void* const* const*>(object); }

// In text mode: on Windows the log writes each "\n" of a line as "\r\n".
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void CheckLayout() {
  // CStatusLog holds nothing but its virtual table pointer.
  static_assert(sizeof(CStatusLog) == sizeof(void*), "CStatusLog is one pointer");
  // CENTime: table pointer, then m_nWeek, m_dSecOfWeek, m_nLeapSeconds; on a
  // 32-bit host (Windows: a double 8-aligned in a class) the pointer and the
  // week take 4 bytes each.
  const bool wide = sizeof(void*) == 8;
  static_assert(sizeof(CENTime) == (sizeof(void*) == 8 ? 32 : 24), "CENTime layout of this data model");
  CENTime t(0, 0.0, 0);
  const char* base = reinterpret_cast<const char*>(&t);
  HOST_CHECK(reinterpret_cast<const char*>(&t.m_nWeek) - base == (wide ? 8 : 4));
  HOST_CHECK(reinterpret_cast<const char*>(&t.m_dSecOfWeek) - base == (wide ? 16 : 8));
  HOST_CHECK(reinterpret_cast<const char*>(&t.m_nLeapSeconds) - base == (wide ? 24 : 16));
}

void CheckSlotNumbers() {
  // What this host compiled the calls to.
  HOST_CHECK(SlotOf(&CStatusLog::SetLogFile) == 0);
  HOST_CHECK(SlotOf(&CStatusLog::Log) == 1);
  HOST_CHECK(SlotOf(&CStatusLog::Enable) == 2);
  HOST_CHECK(SlotOf(&CStatusLog::LogData) == 3);
  // Slots 4 and 5: the complete-object and the deleting destructor.
  HOST_CHECK(SlotOf(&CENTime::operator=) == 2);  // after the two destructors

  // What the library's tables hold where the header has its destructors and
  // operator=.
  CENTime t(1930, 18.0, 18);
  void* const* time = TableOf(Opaque(&t));
  HOST_CHECK(time[0] == Exported("_ZN7CENTimeD1Ev"));
  HOST_CHECK(time[1] == Exported("_ZN7CENTimeD0Ev"));
  HOST_CHECK(time[2] == Exported("_ZN7CENTimeaSERKS_"));
  HOST_CHECK(Exported("_ZTV7CENTime") != nullptr);
  HOST_CHECK(Exported("_ZTV10CStatusLog") != nullptr);
}

// ---- CStatusLog through its interface ------------------------------------------

std::string g_dir;
CStatusLog* g_expectedLog = nullptr;
int g_textCalls = 0;
int g_dataCalls = 0;

bool TextHook(CStatusLog* log, const char* message) {
  ++g_textCalls;
  HOST_CHECK(log == g_expectedLog);
  HOST_CHECK(std::strcmp(message, "hooked 7\n") == 0);
  return false;
}

bool DataHook(CStatusLog* log, bool port1, const unsigned char* data, int length, bool hex) {
  ++g_dataCalls;
  HOST_CHECK(log == g_expectedLog);
  HOST_CHECK(!port1 && length == 2 && data[0] == 0xAB && !hex);
  return false;
}

void CheckStatusLog(CStatusLog* log) {
  const std::string path = g_dir + "/vtable.log";
  std::ofstream(path) << "old content\n";

  // Slot 0, SetLogFile: empties the file (append false) and enables the object.
  log->SetLogFile("vtable.log", g_dir.c_str(), false);
  HOST_CHECK(ReadFile(path).empty());

  // Slot 1, Log: one line, the message at its end.
  HOST_CHECK(log->Log("through slot %d\n", 1));
  HOST_CHECK(EndsWith(ReadFile(path), ": through slot 1\n"));

  // Slot 2, Enable: off stops the file, on resumes it.
  const std::string before = ReadFile(path);
  log->Enable(false);
  HOST_CHECK(log->Log("not written\n"));
  HOST_CHECK(ReadFile(path) == before);
  log->Enable(true);
  HOST_CHECK(log->Log("written again\n"));
  HOST_CHECK(EndsWith(ReadFile(path), ": written again\n"));

  // Slot 3, LogData: the hex dump.
  const unsigned char block[] = {0x24, 0x47, 0x0D, 0x0A};
  HOST_CHECK(log->LogData(true, block, 4, true));
  HOST_CHECK(EndsWith(ReadFile(path), ": <COM1>24 47 0D 0A \n"));

  // The hooks get this object and return their result through both slots.
  g_expectedLog = log;
  CStatusLog::SetExternLogFn(TextHook, DataHook);
  const unsigned char other[] = {0xAB, 0xCD};
  HOST_CHECK(!log->Log("hooked %d\n", 7));
  HOST_CHECK(!log->LogData(false, other, 2, false));
  CStatusLog::ClearExternalLogFn();
  HOST_CHECK(g_textCalls == 1 && g_dataCalls == 1);
  g_textCalls = g_dataCalls = 0;
  HOST_CHECK(log->Log("after the hooks\n"));
  HOST_CHECK(EndsWith(ReadFile(path), ": after the hooks\n"));
}

// A host's own implementation of the interface: built on the library's exported
// constructors, assignment and destructor.
class HostLog : public CStatusLog {
public:
  void SetLogFile(const char*, const char*, bool) override { m_calls += "S"; }
  bool Log(const char*, ...) override {
    m_calls += "L";
    return true;
  }
  void Enable(bool) override { m_calls += "E"; }
  bool LogData(bool, const unsigned char*, int, bool) override {
    m_calls += "D";
    return true;
  }
  std::string m_calls;
};

void CheckHostImplementation() {
  HostLog mine;
  CStatusLog* base = Opaque(static_cast<CStatusLog*>(&mine));
  base->SetLogFile("a", "b", true);
  base->Log("x");
  base->Enable(true);
  base->LogData(true, nullptr, 0, true);
  HOST_CHECK(mine.m_calls == "SLED");
  HostLog copy(mine);
  copy = mine;
  HOST_CHECK(copy.m_calls == "SLED");
  CStatusLog* heap = new HostLog;
  delete Opaque(heap);  // slot 5 of the host's own table, through the library's base
}

// ---- CENTime through a base reference ------------------------------------------

struct HostTime : CENTime {
  HostTime() : CENTime(0, 0.0, 0) {}
  int m_extra = 42;
};

void CheckTime() {
  // Slot 2, operator=: copies all three fields, then normalises.
  CENTime source(0, 0.0, 0);
  source.m_nWeek = 10;
  source.m_dSecOfWeek = 604800.5;  // not normalised: the copy constructor keeps it so
  source.m_nLeapSeconds = 18;
  const CENTime copy(source);
  HOST_CHECK(copy.m_nWeek == 10 && copy.m_dSecOfWeek == 604800.5 && copy.m_nLeapSeconds == 18);

  CENTime target(1, 1.0, 1);
  CENTime& ref = *Opaque(&target);
  const CENTime& result = (ref = source);
  HOST_CHECK(&result == &target);
  HOST_CHECK(target.m_nWeek == 11 && target.m_dSecOfWeek == 0.5 && target.m_nLeapSeconds == 18);

  // The same through a derived object: the base part is assigned, the rest kept.
  HostTime derived;
  CENTime& base = *Opaque(static_cast<CENTime*>(&derived));
  base = source;
  HOST_CHECK(derived.m_nWeek == 11 && derived.m_dSecOfWeek == 0.5 && derived.m_extra == 42);

  // The non-virtual members, for completeness of the host's view.
  CENTime t(1930, 18.0, 18);
  t += 604800.0;
  t -= 1.0;
  HOST_CHECK(t.m_nWeek == 1931 && t.m_dSecOfWeek == 17.0);
  HOST_CHECK(t.GetGPSTime() == 1931 * 604800.0 + 17.0);
  int day = 0, month = 0, year = 0, hour = 0, minute = 0;
  double second = -1.0;
  t.SetTimeUTC(1, 1, 2017, 0, 0, 0.0, 18);
  t.GetTimeUTC(day, month, year, hour, minute, second);
  HOST_CHECK(day == 1 && month == 1 && year == 2017 && hour == 0 && minute == 0 && second == 0.0);
  t.SetTimeUTC_NMEA0183("123519.25", "230394");
  HOST_CHECK(t.m_nWeek == 741 && t.m_dSecOfWeek == 304519.25 && t.m_nLeapSeconds == 0);
  t.SetTime(1209600.5, 3);
  HOST_CHECK(t.m_nWeek == 2 && t.m_dSecOfWeek == 0.5 && t.m_nLeapSeconds == 3);
  t.SetTime();
  HOST_CHECK(t.m_nLeapSeconds == 0 && t.m_nWeek > 2000);
  const CENTime now;
  HOST_CHECK(now.m_nLeapSeconds == 0 && now.m_nWeek > 2000);

  // Slots 0 and 1, the destructors: delete through a base pointer runs the
  // library's deleting destructor.
  CENTime* heap = new CENTime(5, 5.0, 5);
  delete Opaque(heap);
  CENTime* heapDerived = new HostTime;
  delete Opaque(heapDerived);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = fs::temp_directory_path(ec) / "kalder-abi-host";
  fs::remove_all(dir, ec);
  if (!fs::create_directory(dir, ec)) return 2;
  g_dir = dir.string();

  CheckLayout();
  CheckSlotNumbers();

  CStatusLog* own = CStatusLog::CreateInstance();
  HOST_CHECK(own != nullptr);
  if (own != nullptr) {
    CheckStatusLog(Opaque(own));
    CStatusLog::DeleteInstance(own);
  }
  CStatusLog* shared = CStatusLog::GetHandle();
  HOST_CHECK(shared == CStatusLog::GetHandle());
  CStatusLog::DelHandle();
  CheckStatusLog(Opaque(shared));
  shared->Enable(false);
  // Slot 5, the deleting destructor of the library's own implementation, as a
  // host holding its object in a std::unique_ptr<CStatusLog> would call it.
  CStatusLog* doomed = CStatusLog::CreateInstance();
  if (doomed != nullptr) {
    doomed->SetLogFile("doomed.log", g_dir.c_str(), true);
    delete Opaque(doomed);
  }
  CStatusLog::DeleteInstance(nullptr);

  CheckHostImplementation();
  CheckTime();

  fs::remove_all(dir, ec);
  if (g_failures != 0) {
    std::fprintf(stderr, "%d checks failed\n", g_failures);
    return 1;
  }
  std::puts("vtable host: all virtual operations reached through their slots");
  return 0;
}
