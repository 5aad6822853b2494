// The editor program.
#include "device/console.h"
#include "editor/editor.h"

int main() {
    // A break signal from the first instant ends the program through its normal end, even one
    // that comes before the graphics mode opens.
    catchquitsignals();
    return editormain();
}
