// libsndfile 1.2.0 loses the Vorbis header state (about 6 KB) when an Ogg file ends inside its
// headers; the decoder tests feed it exactly such files on purpose.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }
