// evkhost: runs the library's dialogs headless, on image files, from a script.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <iostream>

#include "host/run.h"

int main(int argc, char** argv) {
    int code = evkhost::HostMain(argc, argv, std::cout, std::cerr);
    // Every picture is gone by now: give back the font caches that captions
    // filled, so that the process ends with nothing left allocated.
    cairo_debug_reset_static_data();
    FcFini();
    return code;
}
