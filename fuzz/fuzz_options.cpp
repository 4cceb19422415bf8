// AddressSanitizer's defaults for every fuzz entry. One input frees at most a
// few megabytes, so a quarantine of 32 MiB still holds every block freed while
// that input runs (a use after free is caught as before), while the default
// of 256 MiB hands each input fresh pages to fault in and fill: a third of
// the time of the entries that allocate most.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }
