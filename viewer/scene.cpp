// The scene: the stroke table drawn as the extruded wireframe, in the ramp's colours.
#include "viewer/scene.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "device/graphics.h"

namespace {

// Most end points of a frame repeat: an editor group's four records name two points of the
// drawing, each in both planes, and each step starts where the last one ended. Groups of that
// shape are drawn from their two points directly (drawstrokes); for groups of any other shape
// each point is projected into both planes at once and the last few are remembered, so each
// distinct point of the drawing is still projected about once per frame.
constexpr int recent_size = 4;

struct RecentPoint {
    std::uint64_t key = ~std::uint64_t{0};  // (x, z) in the low 32 bits; this key never occurs
    PlanePoints planes = {};
};

struct RecentPoints {
    RecentPoint slots[recent_size];
    int next = 0;  // the slot to overwrite next
};

PlanePoints recentpoint(RecentPoints& recent, const Projection& projection, std::int16_t x,
                        std::int16_t z, std::int16_t front, std::int16_t back) {
    const std::uint64_t key =
        std::uint64_t{static_cast<std::uint16_t>(x)} << 16 | static_cast<std::uint16_t>(z);
    for (const RecentPoint& slot : recent.slots)
        if (slot.key == key) return slot.planes;
    RecentPoint& slot = recent.slots[recent.next];
    recent.next = (recent.next + 1) % recent_size;
    slot = {key, projectplanes(projection, x, front, back, z)};
    return slot.planes;
}

// A point's (a, b), which with the frame's offsets and planes decides its projection.
std::uint32_t pointkey(std::int16_t a, std::int16_t b) {
    return std::uint32_t{static_cast<std::uint16_t>(a)} << 16 | static_cast<std::uint16_t>(b);
}

// The line between two projected points, when both have a place on the screen.
void edge(const ScreenPoint& start, const ScreenPoint& end) {
    if (start.valid && end.valid) line(start.x, start.y, end.x, end.y);
}

// A record's four values as one number, in the record's own byte order: two records are equal
// exactly when their numbers are.
std::uint64_t packed(const StrokeRecord& r) {
    static_assert(sizeof(StrokeRecord) == sizeof(std::uint64_t));
    std::uint64_t v;
    std::memcpy(&v, &r, sizeof v);
    return v;
}

// Whether a group has the shape the editor writes: the front and back edges one line from P to
// Q, the first depth edge P to P and the second Q to Q. Its four lines then need the planes of P
// and Q only, and the look-ups of the other six end points are saved.
bool editorshape(const StrokeRecord* r) {
    const std::uint64_t line = packed(r[0]);
    // (a, b) and (c, d) are each half of the number; a point twice is its half repeated.
    constexpr std::uint64_t twice = 0x100000001;
    return packed(r[1]) == line && packed(r[2]) == (line & 0xFFFFFFFF) * twice &&
           packed(r[3]) == (line >> 32) * twice;
}

}  // namespace

void loadramp() {
    for (int i = 1; i <= 63; ++i)
        setrgbpalette(i, 0, i, 63 - i);  // blue to green
    for (int i = 64; i <= 126; ++i)
        setrgbpalette(i, i - 64, 63, 0);  // green to yellow
    for (int i = 127; i <= 190; ++i)
        setrgbpalette(i, 63, 190 - i, 0);  // yellow to red
    for (int i = 191; i <= 254; ++i)
        setrgbpalette(i, 254 - i, 0, i - 191);  // red to blue
    setrgbpalette(255, 0, 0, 63);
}

int phasecolour(double phase) { return static_cast<int>(static_cast<std::int64_t>(phase) & 255); }

void drawstrokes(const ViewState& view, const StrokeTable& table) {
    RecentPoints recent;  // the keys hold only (x, z): forgotten when the planes change
    const Projection projected = projection(view, screencentre());
    const std::int16_t x = view.offsetx, z = view.offsetz;
    const std::int16_t front = view.offsety, back = add16(view.offsety, view.depth);
    auto point = [&](std::int16_t a, std::int16_t b) {
        return recentpoint(recent, projected, add16(a, x), add16(b, z), front, back);
    };
    // The groups a chunk at a time: first the end points its editor-shaped groups need,
    // projected together (many points' chains at once keep the processor busy, where a line
    // drawn between two projections would keep them apart); then the lines.
    std::uint64_t last_key = ~std::uint64_t{0};  // never a point's key
    PlanePoints carried = {};                    // the last end point of the chunks before
    constexpr int chunk = 64;                    // groups
    bool shaped[chunk];
    // Per group, whether its first depth edge (start to start) and its second (end to end) are
    // lines drawn already: every line of the frame is in the one colour, so a line drawn again
    // adds no pixel. A step that starts where the last one ended starts with the depth edge that
    // step ended with; a step of no length ends with the depth edge it started with.
    bool start_drawn[chunk], end_drawn[chunk];
    // The points to project, and where each group's start and end are among them.
    double xs[2 * chunk], zs[2 * chunk];
    PlanePoints projected_points[2 * chunk];
    int start_at[chunk], end_at[chunk];
    for (int first = 0; first <= table.last; first += 4 * chunk) {
        const int groups = std::min(chunk, (table.last - first) / 4 + 1);
        const StrokeRecord* records = &table.records[first];
        int count = 0;
        auto wanted = [&](std::int16_t a, std::int16_t b) {
            xs[count] = add16(a, x);
            zs[count] = add16(b, z);
            return count++;
        };
        for (int g = 0; g < groups; ++g) {
            const StrokeRecord* r = &records[4 * g];
            shaped[g] = editorshape(r);
            if (!shaped[g]) continue;
            // A step starts where the last one ended: its start is then the last end point.
            const std::uint32_t start = pointkey(r[0].a, r[0].b), end = pointkey(r[0].c, r[0].d);
            start_drawn[g] = start == last_key;
            end_drawn[g] = end == start;
            if (!start_drawn[g]) start_at[g] = wanted(r[0].a, r[0].b);
            if (!end_drawn[g]) end_at[g] = wanted(r[0].c, r[0].d);
            last_key = end;
        }
        projectplanesmany(projected, front, back, count, xs, zs, projected_points);
        const PlanePoints* last = &carried;
        for (int g = 0; g < groups; ++g) {
            if (shaped[g]) {
                const PlanePoints& start = start_drawn[g] ? *last : projected_points[start_at[g]];
                const PlanePoints& end = end_drawn[g] ? start : projected_points[end_at[g]];
                last = &end;
                edge(start.front, end.front);                        // front edge
                edge(start.back, end.back);                          // back edge
                if (!start_drawn[g]) edge(start.front, start.back);  // depth edges
                if (!end_drawn[g]) edge(end.front, end.back);
                continue;
            }
            const StrokeRecord* r = &records[4 * g];
            edge(point(r[0].a, r[0].b).front, point(r[0].c, r[0].d).front);  // front edge
            edge(point(r[1].a, r[1].b).back, point(r[1].c, r[1].d).back);    // back edge
            edge(point(r[2].a, r[2].b).front, point(r[2].c, r[2].d).back);   // depth edges
            edge(point(r[3].a, r[3].b).front, point(r[3].c, r[3].d).back);
        }
        carried = *last;  // the next chunk's points take the places of this one's
    }
}

void drawstrokesreference(const ViewState& view, const StrokeTable& table) {
    const std::int16_t x = view.offsetx, z = view.offsetz;
    const std::int16_t front = view.offsety, back = add16(view.offsety, view.depth);
    for (int i = 0; i <= table.last; i += 4) {
        const StrokeRecord* r = &table.records[i];
        line3d(view, add16(r[0].a, x), front, add16(r[0].b, z), add16(r[0].c, x), front,
               add16(r[0].d, z));
        line3d(view, add16(r[1].a, x), back, add16(r[1].b, z), add16(r[1].c, x), back,
               add16(r[1].d, z));
        line3d(view, add16(r[2].a, x), front, add16(r[2].b, z), add16(r[2].c, x), back,
               add16(r[2].d, z));
        line3d(view, add16(r[3].a, x), front, add16(r[3].b, z), add16(r[3].c, x), back,
               add16(r[3].d, z));
    }
}
