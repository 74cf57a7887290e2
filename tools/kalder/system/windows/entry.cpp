// kalder.exe's entry: the wide command line, as the C runtime splits it (wmain,
// linked with -municode), turned into UTF-8 for the commands, so that a name
// outside the ANSI code page (kalder monitor 日本.nmea) arrives whole. The
// wide file calls of system/windows/ turn it back.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "system/windows/utf16.h"

int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> args;
  std::vector<char*> argv;
  try {
    for (int i = 0; i < argc; ++i) args.push_back(kalder_tool::Utf8(wargv[i]));
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    std::fputs("kalder: out of memory\n", stderr);
    return 1;
  }
  return kalder_tool::RunKalder(argc, argv.data());
}
