// Loading and unloading Kalder.dll as a host that plugs it in does (LoadLibrary,
// GetProcAddress, FreeLibrary): nothing happens at load, the shared log object
// goes away at unload, and neither writes anything.
#include <windows.h>

#include <malloc.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <kalder/CStatusLog.h>

#include "support/debug_output_capture.h"
#include "support/test_files.h"

namespace {

constexpr const char* kLibrary = "Kalder.dll";  // beside this program

// Bytes in use on the C runtime's heap, where the DLL's objects live.
std::uint64_t HeapBytesInUse() {
  const HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
  std::uint64_t busy = 0;
  HeapLock(heap);
  PROCESS_HEAP_ENTRY entry{};
  while (HeapWalk(heap, &entry)) {
    if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) busy += entry.cbData;
  }
  HeapUnlock(heap);
  return busy;
}

// Each case runs in a fresh working directory with the debugger output collected,
// so that any file the library makes or any line it prints is seen.
class ModuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.Path());
  }
  void TearDown() override { std::filesystem::current_path(oldCwd_); }

  std::string Left() const {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.Path())) {
      names += entry.path().filename().string() + "\n";
    }
    return names;
  }

  kalder_test::ScratchDir scratch_;
  std::filesystem::path oldCwd_;
};

TEST_F(ModuleTest, LoadTraceAndUnloadLeaveNoTrace) {
  kalder_test::DebugOutputCapture debugger;
  HMODULE lib = LoadLibraryA(kLibrary);
  ASSERT_NE(lib, nullptr) << GetLastError();
  auto trace = reinterpret_cast<void (*)(const char*, ...)>(
      reinterpret_cast<void*>(GetProcAddress(lib, "_dbg_trace")));
  ASSERT_NE(trace, nullptr);
  trace("%s %d %f %n", "ignored", 1, 2.0, nullptr);
  trace(nullptr);
  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_EQ(GetModuleHandleA(kLibrary), nullptr) << "the DLL stayed loaded after FreeLibrary";
  EXPECT_EQ(Left(), "");
  EXPECT_TRUE(debugger.Received().empty());
}

TEST_F(ModuleTest, UnloadDestroysTheSharedLogOnceAndSilently) {
  kalder_test::DebugOutputCapture debugger;
  HMODULE lib = LoadLibraryA(kLibrary);
  ASSERT_NE(lib, nullptr) << GetLastError();
  auto getHandle = reinterpret_cast<CStatusLog* (*)()>(
      reinterpret_cast<void*>(GetProcAddress(lib, "_ZN10CStatusLog9GetHandleEv")));
  ASSERT_NE(getHandle, nullptr);
  CStatusLog* log = getHandle();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(getHandle(), log);
  log->SetLogFile("module.log", ".", true);
  EXPECT_TRUE(log->Log("%s\n", "before unload"));
  const std::string fileBefore = kalder_test::ReadText("module.log");
  ASSERT_NE(fileBefore.find("before unload\n"), std::string::npos);
  const std::size_t linesBefore = debugger.Received().size();
  EXPECT_EQ(linesBefore, 1u);

  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_EQ(GetModuleHandleA(kLibrary), nullptr) << "the DLL stayed loaded after FreeLibrary";
  // Destruction writes nothing.
  EXPECT_EQ(kalder_test::ReadText("module.log"), fileBefore);
  EXPECT_EQ(debugger.Received().size(), linesBefore);

  // Loaded again, the DLL starts from scratch: a new, disabled shared object.
  lib = LoadLibraryA(kLibrary);
  ASSERT_NE(lib, nullptr);
  getHandle = reinterpret_cast<CStatusLog* (*)()>(
      reinterpret_cast<void*>(GetProcAddress(lib, "_ZN10CStatusLog9GetHandleEv")));
  ASSERT_NE(getHandle, nullptr);
  EXPECT_TRUE(getHandle()->Log("%s\n", "not written: the new object is disabled"));
  EXPECT_EQ(kalder_test::ReadText("module.log"), fileBefore);
  EXPECT_TRUE(FreeLibrary(lib));
}

// The unload gives back everything the DLL took from the heap: the shared object
// and what its runtime made at load. (The first cycle, not measured, pays for the
// test program's own first-use allocations.) The 32-bit x86 C++ runtime keeps a
// few hundred bytes for every load of any C++ DLL linked with it statically (one
// of a single function shows the same, the x86-64 runtime nothing): there the
// log's use must add nothing to them.
constexpr std::uint64_t kRuntimeKeepsPerLoad = sizeof(void*) == 8 ? 0 : 512;
TEST_F(ModuleTest, UnloadFreesTheSharedLog) {
  const auto cycle = [](bool useLog) {
    const std::uint64_t before = HeapBytesInUse();
    HMODULE lib = LoadLibraryA(kLibrary);
    if (lib == nullptr) return ~std::uint64_t{0};
    if (useLog) {
      auto getHandle = reinterpret_cast<CStatusLog* (*)()>(
          reinterpret_cast<void*>(GetProcAddress(lib, "_ZN10CStatusLog9GetHandleEv")));
      CStatusLog* log = getHandle();
      log->SetLogFile("a-long-enough-file-name-to-be-allocated.log", ".", true);
      log->Enable(false);
      log->Log("not written\n");
    }
    FreeLibrary(lib);
    return HeapBytesInUse() - before;
  };
  cycle(false);
  const std::uint64_t kept = cycle(false);
  EXPECT_LE(kept, kRuntimeKeepsPerLoad);
  EXPECT_EQ(cycle(true), kept);
  EXPECT_EQ(Left(), "");  // disabled: no line, no file
}

// A host of any compiler finds the C functions by their plain names.
TEST(ModuleExports, EveryCFunctionByItsPlainName) {
  const char* const names[] = {
      "ConvMeterToFeet", "ConvFeetToMeter", "ConvMeterToIntFeet", "ConvIntFeetToMeter",
      "ConvRadToGon",    "ConvGonToRad",    "ConvRadToDeg",       "ConvDegToRad",
      "ConvRadToMil",    "ConvMilToRad",    "ConvPercToRad",      "ConvRadToPerc",
      "ConvHPaToTorr",   "ConvTorrToHPa",   "ConvHPaToInHg",      "ConvInHgToHPa",
      "ConvCelsToFahr",  "ConvFahrToCels",  "ConvRadToDMS",       "ConvDMSToRad",
      "ControlAngle",    "TestAngleDif",    "dAngleMean",         "Rnd",
      "_dbg_trace"};
  HMODULE lib = LoadLibraryA(kLibrary);
  ASSERT_NE(lib, nullptr);
  for (const char* name : names) EXPECT_NE(GetProcAddress(lib, name), nullptr) << name;
  auto feet = reinterpret_cast<double (*)(double)>(
      reinterpret_cast<void*>(GetProcAddress(lib, "ConvMeterToFeet")));
  ASSERT_NE(feet, nullptr);
  EXPECT_NEAR(feet(1.0), 3.28084, 1e-5);
  FreeLibrary(lib);
}

// The version record Explorer and installers read.
TEST(ModuleVersion, ResourceNamesTheProductAndItsVersion) {
  char path[MAX_PATH];
  HMODULE lib = LoadLibraryA(kLibrary);
  ASSERT_NE(lib, nullptr);
  ASSERT_GT(GetModuleFileNameA(lib, path, MAX_PATH), 0u);
  FreeLibrary(lib);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, (45u << 16) | 6u);
  EXPECT_EQ(fixed->dwFileVersionLS, (0u << 16) | 1u);
  EXPECT_EQ(fixed->dwProductVersionMS, (45u << 16) | 6u);
  EXPECT_EQ(fixed->dwProductVersionLS, (0u << 16) | 1u);
  const auto text = [&](const char* name) {
    char* value = nullptr;
    UINT n = 0;
    const std::string key = std::string("\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &n)) return std::string();
    return std::string(value);
  };
  EXPECT_EQ(text("FileDescription"), "Kalder DLL");
  EXPECT_EQ(text("ProductName"), "Kalder Dynamic Link Library");
  EXPECT_EQ(text("Comments"), "Utilitiy classes");
  EXPECT_EQ(text("FileVersion"), "45.6.0.1");
  EXPECT_EQ(text("ProductVersion"), "45.6.0.1");
}

}  // namespace
