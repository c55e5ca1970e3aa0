// Runs the update benchmark script against the sprout binary of this build.
#include "PythonBench.h"

int main() { return RunPythonBench("startup_update_bench.py"); }
