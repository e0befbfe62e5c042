/*
 * Passes the command line to run_app, which ends the process itself.
 */
#include "app/run_app.h"

int main(int argc, char** argv) { tw::run_app(argc, argv); }
