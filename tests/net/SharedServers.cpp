// The test servers of other folders, built into this binary as well: nginx (with the helpers it
// needs) and the loopback HTTP server with its silent listener.
#include "engine/LoopbackHttpServer.cpp"
#include "hotupdate/StaticServer.cpp"
#include "hotupdate/TestSupport.cpp"
