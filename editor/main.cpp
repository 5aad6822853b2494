// The editor program.
#include "editor/editor.h"

int main() { return editormain(); }
