/*
 * Passes the arguments to RunApp, whose result is the exit status.
 */
#include "app/app.h"

int main(int argc, char** argv) {
    return Morvane::RunApp(argc, argv);
}
