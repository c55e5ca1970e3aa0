#pragma once

// The tests' nginx fixture (a free port on 127.0.0.1, a configuration of its own) and its file
// helpers, compiled into a benchmark that fetches from a real content server.
#include "../tests/hotupdate/StaticServer.cpp"
#include "../tests/hotupdate/TestSupport.cpp"
