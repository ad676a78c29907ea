#include "tests/support/JuceTestMain.h"

int main(int argc, char** argv) { return runJuceTests(argc, argv, "vantik-editor-tests"); }
