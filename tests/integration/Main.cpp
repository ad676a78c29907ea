#include "tests/support/JuceTestMain.h"

// Loads the built bundle as a host does.
int main(int argc, char** argv) { return runJuceTests(argc, argv, "vantik-integration"); }
