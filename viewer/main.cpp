// The viewer program.
#include "viewer/viewer.h"

int main() { return viewermain(); }
