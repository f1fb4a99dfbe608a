// evkhost: runs the library's dialogs headless, on image files, from a script.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <iostream>

#include "host/run.h"

int main(int argc, char** argv) {
#ifdef M_MMAP_THRESHOLD
    // Large blocks straight from the system and back to it when freed, at a
    // fixed size: a dialog's big temporaries (histograms, search tables of
    // each worker thread) then leave nothing behind in the heap once a
    // render is done. (The allocator would otherwise raise the size after
    // the first large block freed and keep later ones.)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024);
#endif
    int code = evkhost::HostMain(argc, argv, std::cout, std::cerr);
    // Every picture is gone by now: give back the font caches that captions
    // filled, so that the process ends with nothing left allocated.
    cairo_debug_reset_static_data();
    FcFini();
    return code;
}
