// The dedicated server process.
#include "game/app.h"

int main(int argc, char** argv) { return AppMain_Main(argc, argv); }
