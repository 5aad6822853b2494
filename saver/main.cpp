// The saver program.
#include "saver/saver.h"

int main(int argc, char* argv[]) { return savermain(argc, argv); }
