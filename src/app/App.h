#pragma once

namespace kel {
int RunApp(int argc, char** argv);
}
