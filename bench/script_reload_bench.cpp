// Runs the script reload benchmark against the sprout binary of this build.
#include "PythonBench.h"

int main() { return RunPythonBench("script_reload_bench.py"); }
