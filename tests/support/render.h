// render's main for the tests that link it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "render/render.h"
#include "support/arguments.h"

// Runs render with these words after its name, as a command line gives them; its exit status.
inline int runrender(std::vector<std::string> words) {
    Arguments arguments("render", std::move(words));
    return rendermain(arguments.argc(), arguments.argv());
}
