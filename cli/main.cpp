// tarn: trains and recalls network definition files without a display.
#include <cstdio>

#include "core/version.h"

int main() {
  std::printf("%s\n", tarn::version_text());
  return 0;
}
