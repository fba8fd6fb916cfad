// The dedicated server process.
#include "foundation/app.h"

int main(int argc, char** argv) { return AppMain_Main(argc, argv); }
