// The desktop backends save a picture as a file: the numbered PNG in the current directory.
#include "backend/backend.h"
#include "raster/screenshot.h"

namespace backend {

std::string savepicture(const char* program, const Screen& screen) {
    return savescreenshot(program, screen);
}

}  // namespace backend
