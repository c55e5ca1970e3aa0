// Runs the delta update benchmark script against the sprout binary of this build.
#include "PythonBench.h"

int main() { return RunPythonBench("delta_update_bench.py"); }
