#include "app/App.h"

#include <cstdio>

namespace kel {
int RunApp(int, char**) {
  std::puts("kelvara");
  return 0;
}
}  // namespace kel
