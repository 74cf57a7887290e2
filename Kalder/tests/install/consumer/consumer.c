/* A C host: Kalder.h must compile as C and its functions link with C names. */
#include <kalder/Kalder.h>

int main(void) {
  _dbg_trace("%s", "c");
  return 0;
}
