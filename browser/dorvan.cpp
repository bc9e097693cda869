#include "browser/app.h"

int main(int argc, char** argv) { return dorvanMain(argc, argv); }
