// kalder's entry on POSIX systems: the arguments are the bytes the caller gave,
// UTF-8 in any usual locale, and go to the commands as they are.
#include "cli/commands.h"

int main(int argc, char** argv) { return kalder_tool::RunKalder(argc, argv); }
