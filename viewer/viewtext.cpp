// The view and the frame as text, and the view as a frame was drawn.
#include "viewer/viewtext.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "viewer/viewer.h"

namespace {

constexpr int view_values = 7;
constexpr const char* value_names[view_values] = {"anglex",  "angley",  "anglez", "offsetx",
                                                  "offsety", "offsetz", "depth"};
constexpr int most_digits = 18;  // any more could not be held; no value taken has as many

enum class Reading { whole, fraction, not_number };

// A decimal number: an optional minus sign, digits, and optionally a point and more digits
// ("90.0" is the whole number 90). `whole` takes the value when it is whole.
Reading readnumber(std::string_view text, long long& whole) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    long long v = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (digits == most_digits) return Reading::not_number;
        v = v * 10 + (text[i] - '0');
    }
    if (digits == 0) return Reading::not_number;
    bool fraction = false;
    if (i < text.size() && text[i] == '.') {
        int decimals = 0;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++decimals)
            fraction = fraction || text[i] != '0';
        if (decimals == 0) return Reading::not_number;
    }
    if (i != text.size()) return Reading::not_number;
    if (fraction) return Reading::fraction;
    whole = negative ? -v : v;
    return Reading::whole;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// One value of the view, checked against its range; false with the reason in `problem`.
bool readvalue(int index, std::string_view text, long long& value, std::string& problem) {
    const std::string name = value_names[index];
    switch (readnumber(text, value)) {
        case Reading::not_number:
            problem = name + " " + quoted(text) + " is not a number";
            return false;
        case Reading::fraction:
            problem = name + " " + quoted(text) + " is not a whole number";
            return false;
        case Reading::whole:
            break;
    }
    if (index < 3) {
        if (value < -largest_angle || value > largest_angle) {
            problem = name + " " + quoted(text) + " is beyond -33554432 to 33554432";
            return false;
        }
        // Above 2^24 a float holds even numbers only: an odd one would come back as another.
        if (static_cast<long long>(static_cast<float>(value)) != value) {
            problem = name + " " + quoted(text) +
                      " has no exact single-precision value (above 16777216 only even numbers "
                      "have one)";
            return false;
        }
    } else if (value < INT16_MIN || value > INT16_MAX) {
        problem = name + " " + quoted(text) + " is beyond 16 bits (-32768 to 32767)";
        return false;
    }
    return true;
}

// An angle as the shortest text that reads back as the same float: its integer when whole,
// which every angle a viewer reaches is.
std::string angletext(float angle) {
    char text[32];
    if (std::nearbyint(angle) == angle && std::fabs(angle) < 0x1p62f)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(angle));
    else
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(angle));
    return text;
}

}  // namespace

std::string formatview(const ViewState& view) {
    return angletext(view.anglex) + "," + angletext(view.angley) + "," + angletext(view.anglez) +
           "," + std::to_string(view.offsetx) + "," + std::to_string(view.offsety) + "," +
           std::to_string(view.offsetz) + "," + std::to_string(view.depth);
}

bool parseview(std::string_view text, ViewState& view, std::string& problem) {
    if (text.empty()) {
        problem = "the view is empty: it is seven whole numbers, A,B,C,X,Y,Z,T";
        return false;
    }
    long long values[view_values];
    int count = 0;
    for (std::size_t start = 0;; ++count) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part = text.substr(start, comma - start);
        if (count < view_values && !readvalue(count, part, values[count], problem)) return false;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (++count != view_values) {
        problem = "the view holds " + std::to_string(count) + (count == 1 ? " value" : " values") +
                  ", not the seven of A,B,C,X,Y,Z,T (angles, offsets and depth)";
        return false;
    }
    view.anglex = static_cast<float>(values[0]);
    view.angley = static_cast<float>(values[1]);
    view.anglez = static_cast<float>(values[2]);
    view.offsetx = static_cast<std::int16_t>(values[3]);
    view.offsety = static_cast<std::int16_t>(values[4]);
    view.offsetz = static_cast<std::int16_t>(values[5]);
    view.depth = static_cast<std::int16_t>(values[6]);
    return true;
}

bool parseframe(std::string_view text, long long& frame, std::string& problem) {
    long long value = 0;
    const bool digits = !text.empty() && text[0] != '-' &&
                        readnumber(text, value) == Reading::whole &&
                        text.find('.') == std::string_view::npos;
    if (!digits || value < 1 || value > last_view_frame) {
        problem = "frame " + quoted(text) + " is not a frame number from 1 to 2147483647";
        return false;
    }
    frame = value;
    return true;
}

ViewState viewatframe(const ViewState& view, long long frame) {
    ViewState at = view;
    // The phase falls by 0.5 a frame from 0: every step is exact, so frame N's phase is -N / 2.
    at.phase = -0.5 * static_cast<double>(frame);
    at.scale = pulsescale(at.phase);
    return at;
}

std::string formatmoment(long long frame, const ViewState& view) {
    return "frame " + std::to_string(frame) + ", view " + formatview(view);
}
