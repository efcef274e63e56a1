// Tolvaris: the desktop program.
#include "platform/shell/app_run.h"

int main(int argc, char** argv) { tolvaris::shell::app_run(argc, argv); }
