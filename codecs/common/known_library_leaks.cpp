// libvorbisenc 1.3.7 keeps one block of its 5.1 setup (2848 bytes) that
// vorbis_info_clear does not free, whatever the caller does: the leak
// checker of the sanitizer build is told about it, and about nothing else.
// The sanitizer runtime finds the hook by name: it is exported, whatever the
// build's default visibility. Nothing calls it, so only an executable that
// asks for the symbol (-Wl,--undefined=__lsan_default_suppressions: quarnel in
// the sanitizer build, the codec tests) takes it from the library.
// The suppression is not reported at exit either: a process's standard error
// stays its own.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions();
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_options();

extern "C" const char *__lsan_default_suppressions() { return "leak:vorbis_encode_setup_init\n"; }

extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }
