// The driver library is loaded and unloaded by file name as a consumer does.
// Objects its static initialisers allocated are then referenced only from
// the unloaded library's globals, which the leak checker can no longer see,
// so it reports them at exit. The code inside the library is leak-checked by
// the asa, core and dblib suites, where nothing is unloaded under it.
extern "C" int __lsan_is_turned_off() { return 1; }
