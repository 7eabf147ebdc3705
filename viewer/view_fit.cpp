// The framing: the vertices the frame would draw, turned as the camera turns them, then the eye
// distance at which their picture fills the share of the view asked for, found by halving.
#include "viewer/view_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "models/model_bounds.h"
#include "viewer/projection.h"
#include "viewer/viewer_state.h"

namespace {

enum { FIT_ROUNDS = 3, FIT_STEPS = 60 };
constexpr double DEGREES = 3.14159265358979323846 / 180.0; // radians per degree

// The model's vertices as the camera turns them, about the middle of their box: x, y, z a vertex.
struct FitPoints {
    double turn[3][3]; // the frame's turn of the model: about y by angle_y, then about x by angle_x
    std::vector<double> xyz;
};

void add_turned(void* ctx, const float p[3]) {
    FitPoints* f = static_cast<FitPoints*>(ctx);
    for (int k = 0; k < 3; k++) f->xyz.push_back(f->turn[k][0] * p[0] + f->turn[k][1] * p[1] + f->turn[k][2] * p[2]);
}

// The picture with the points' origin `distance` in front of the eye: the larger of its width
// and height in pixels, and where its middle lies (pixels right of and above the view's middle).
struct Extent {
    double size, mid_x, mid_y;
};

Extent extent_at(const std::vector<double>& xyz, double distance, double px_x, double px_y) {
    double lo_x = HUGE_VAL, hi_x = -HUGE_VAL, lo_y = HUGE_VAL, hi_y = -HUGE_VAL;
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) {
        const double depth = distance - xyz[i + 2];
        const double x = px_x * xyz[i] / depth, y = px_y * xyz[i + 1] / depth;
        lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
        lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
    }
    return Extent{std::max(hi_x - lo_x, hi_y - lo_y), (lo_x + hi_x) / 2.0, (lo_y + hi_y) / 2.0};
}

// The distance at which the picture is `target` pixels across; every point stays in front of
// the eye. The picture shrinks as the distance grows, so halving finds it.
double distance_for(const std::vector<double>& xyz, double target, double px_x, double px_y) {
    double nearest = -HUGE_VAL, reach = 0.0;
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) {
        nearest = std::max(nearest, xyz[i + 2]);
        reach = std::max(reach, std::sqrt(xyz[i] * xyz[i] + xyz[i + 1] * xyz[i + 1] + xyz[i + 2] * xyz[i + 2]));
    }
    // The points lie about their box's middle, so the nearest is at 0 or beyond and lo is positive:
    // halving by ratios spans sizes from far below a unit to far above a map.
    const double room = std::max(reach, 1e-6) * 1e-3; // the closest the front may come to the eye
    double lo = nearest + room, hi = nearest + std::max(reach, 1e-6) * 1e6;
    for (int i = 0; i < FIT_STEPS; i++) {
        const double mid = std::sqrt(lo * hi);
        (extent_at(xyz, mid, px_x, px_y).size > target ? lo : hi) = mid;
    }
    return hi;
}

void camera_turn(double m[3][3]) {
    const double ay = viewer.angle_y * DEGREES, ax = viewer.angle_x * DEGREES;
    const double cy = std::cos(ay), sy = std::sin(ay), cx = std::cos(ax), sx = std::sin(ax);
    const double rows[3][3] = {{cy, 0.0, sy}, {sx * sy, cx, -sx * cy}, {-cx * sy, sx, cx * cy}};
    for (int k = 0; k < 3; k++)
        for (int j = 0; j < 3; j++) m[k][j] = rows[k][j];
}

} // namespace

bool view_fit() {
    viewer.move_x = viewer.move_y = viewer.move_z = 0.0f;
    viewer.spin_x = viewer.spin_y = 0.0f;
    FitPoints points;
    camera_turn(points.turn);
    if (!model_points(add_turned, &points) || points.xyz.empty()) return false;
    std::vector<double>& xyz = points.xyz;

    // About the middle of the turned box.
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (size_t i = 0; i + 2 < xyz.size(); i += 3)
        for (int k = 0; k < 3; k++) lo[k] = std::min(lo[k], xyz[i + k]), hi[k] = std::max(hi[k], xyz[i + k]);
    double centre[3];
    for (int k = 0; k < 3; k++) centre[k] = (lo[k] + hi[k]) / 2.0;
    for (size_t i = 0; i + 2 < xyz.size(); i += 3)
        for (int k = 0; k < 3; k++) xyz[i + k] -= centre[k];

    // Pixels per unit across at unit depth: the projection keeps start-up's aspect ratio, the
    // viewport follows the window.
    const double width = std::max(1, viewer.client_width), height = std::max(1, viewer.client_height);
    const double t = std::tan(VIEW_FIELD_OF_VIEW / 2.0 * DEGREES);
    const double aspect = viewer.view_aspect > 0.0 ? viewer.view_aspect : 1.0;
    const double px_x = width / (2.0 * t * aspect), px_y = height / (2.0 * t);
    const double target = VIEW_FIT_SHARE * std::min(width, height);

    double distance = distance_for(xyz, target, px_x, px_y);
    // A model seen as a point, or as a line through the eye, has no picture to fill the view
    // with: it is only centred, at the usual distance.
    const bool flat = extent_at(xyz, distance, px_x, px_y).size <= 0.0;
    if (flat) distance = VIEW_DISTANCE;
    // Nearer vertices look larger, so the middle of the picture is not quite the box's: the eye
    // moves across by what is left over, and the distance is found again.
    for (int round = 0; round < FIT_ROUNDS && !flat; round++) {
        const Extent e = extent_at(xyz, distance, px_x, px_y);
        const double dx = e.mid_x * distance / px_x, dy = e.mid_y * distance / px_y;
        centre[0] += dx;
        centre[1] += dy;
        for (size_t i = 0; i + 2 < xyz.size(); i += 3) xyz[i] -= dx, xyz[i + 1] -= dy;
        distance = distance_for(xyz, target, px_x, px_y);
    }

    // The depth range only ever widens from the usual one: a model that fits in it keeps it.
    const double front = distance - hi[2] + centre[2], back = distance - lo[2] + centre[2];
    const double near_plane = std::min(VIEW_NEAR_PLANE, front / 2.0);
    const double far_plane = std::max(VIEW_FAR_PLANE, back * 1.5);
    if (near_plane != viewer.near_plane || far_plane != viewer.far_plane) view_set_depth_range(near_plane, far_plane);

    // The frame puts a model point at (0, 0, -VIEW_DISTANCE) + pos + its turned position.
    viewer.pos_x = static_cast<float>(-centre[0]);
    viewer.pos_y = static_cast<float>(-centre[1]);
    viewer.pos_z = static_cast<float>(VIEW_DISTANCE - distance - centre[2]);
    return true;
}

void view_fit_if_asked() {
    const bool opened = display.open_count != viewer.fit_seen_opens;
    viewer.fit_seen_opens = display.open_count;
    if (viewer.fit_pending || (opened && viewer.fit_on_open)) view_fit();
    viewer.fit_pending = false;
}
