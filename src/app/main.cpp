// Tolvaris: the desktop program.
#include "app/app_run.h"

int main(int argc, char** argv) { tolvaris::shell::app_run(argc, argv); }
