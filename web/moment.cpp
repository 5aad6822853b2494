// A picture's moment as the page's links hold it, and the text the page hands over.
#include "moment.h"

#include <emscripten.h>

namespace {

char text_in[256];  // the page's text, ending in a 0

}  // namespace

std::string formatlinkmoment(const ViewMoment& moment) {
    return std::to_string(moment.frame) + ":" + formatview(moment.view);
}

bool parselinkmoment(std::string_view text, ViewMoment& moment, std::string& problem) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        problem = "'" + std::string(text) + "' is not a frame and a view (FRAME:A,B,C,X,Y,Z,T)";
        return false;
    }
    ViewMoment read;
    if (!parseframe(text.substr(0, colon), read.frame, problem) ||
        !parseview(text.substr(colon + 1), read.view, problem))
        return false;
    moment = read;
    return true;
}

std::string_view pagetext() {
    text_in[sizeof text_in - 1] = '\0';
    return text_in;
}

// Where the page puts a text for the program: at most 255 bytes and a 0.
extern "C" EMSCRIPTEN_KEEPALIVE char* webpagetext() { return text_in; }
