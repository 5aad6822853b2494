// The render program.
#include "render/render.h"

int main(int argc, char* argv[]) { return rendermain(argc, argv); }
