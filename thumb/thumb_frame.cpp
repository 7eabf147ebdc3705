// The model's bounds from its drawn vertices, the fitting camera, and the picture read back.
#include "thumb/thumb_frame.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "models/model_points.h"
#include "viewer/projection.h"
#include "viewer/viewer_state.h"

static const double field_of_view = VIEW_FIELD_OF_VIEW; // degrees, vertical, as the viewer's
static const float view_distance = VIEW_DISTANCE;       // the frame's eye distance
static const double fit_margin = 1.04;       // room around the model

ThumbBounds thumb_model_bounds() {
    ThumbBounds b = {{HUGE_VALF, HUGE_VALF, HUGE_VALF}, {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF}, true, {}};
    ModelPoints points = {};
    model_drawn_points(&points);
    b.points.assign(points.xyz, points.xyz + 3 * points.count);
    model_points_free(&points);
    for (size_t i = 0; i + 2 < b.points.size(); i += 3)
        for (int k = 0; k < 3; k++) {
            b.min[k] = std::min(b.min[k], b.points[i + k]);
            b.max[k] = std::max(b.max[k], b.points[i + k]);
        }
    b.empty = b.points.empty();
    return b;
}

// The vertices' spread in the picture plane (tangents of the angle off the view axis) with the
// eye `distance` in front of the box's front face and over (cx, cy).
struct Spread {
    double min_u, max_u, min_w, max_w;
};

static Spread spread_at(const ThumbBounds& b, double distance, double cx, double cy) {
    Spread s = {HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    const double eye_z = b.max[2] + distance;
    for (size_t i = 0; i + 2 < b.points.size(); i += 3) {
        const double depth = eye_z - b.points[i + 2]; // at least `distance`
        const double u = (b.points[i] - cx) / depth, w = (b.points[i + 1] - cy) / depth;
        s.min_u = std::min(s.min_u, u), s.max_u = std::max(s.max_u, u);
        s.min_w = std::min(s.min_w, w), s.max_w = std::max(s.max_w, w);
    }
    return s;
}

// The picture's half-extents (tangents) at a distance, with the eye moved across so that the
// picture is centred.
static void centred_spread(const ThumbBounds& b, double distance, double* cx, double* cy, double* half_u,
                           double* half_w) {
    const double centre_depth = distance + (b.max[2] - b.min[2]) / 2.0;
    Spread s = {};
    for (int round = 0; round < 4; round++) {
        s = spread_at(b, distance, *cx, *cy);
        *cx += (s.min_u + s.max_u) / 2.0 * centre_depth;
        *cy += (s.min_w + s.max_w) / 2.0 * centre_depth;
    }
    s = spread_at(b, distance, *cx, *cy);
    *half_u = std::max(std::fabs(s.min_u), std::fabs(s.max_u));
    *half_w = std::max(std::fabs(s.min_w), std::fabs(s.max_w));
}

// The points that can be outermost in the picture, seen from any eye on the +z side of them all:
// a point further out along x (or y) and nearer the eye than another is further out in the
// picture wherever the eye stands, and so is one further out and further from the eye where both
// lie on the near side of the view axis' other half. What is left are the fronts of the points
// that nothing beats in both, for each sign of x, y and z; the extremes over them are the
// extremes over all.
//
// Per axis one sort by (a, z) serves all four fronts: walked from its end it gives a falling,
// from its start a rising. Within points of equal a the walk may keep more than the front, never
// less, which leaves the extremes as they are.
static std::vector<float> outline_points(const std::vector<float>& points) {
    const size_t n = points.size() / 3;
    struct Key {
        float a, z;
        uint32_t i;
    };
    std::vector<Key> keys(n);
    std::vector<uint8_t> keep(n, 0);
    for (int axis = 0; axis < 2; axis++) {
        for (size_t i = 0; i < n; i++)
            keys[i] = Key{points[3 * i + axis], points[3 * i + 2], static_cast<uint32_t>(i)};
        std::sort(keys.begin(), keys.end(), [](const Key& p, const Key& q) { return p.a != q.a ? p.a < q.a : p.z < q.z; });
        for (int z_sign = -1; z_sign <= 1; z_sign += 2) {
            float best = -HUGE_VALF;
            for (size_t k = n; k-- > 0;) // a falling
                if (z_sign * keys[k].z > best) {
                    best = z_sign * keys[k].z;
                    keep[keys[k].i] = 1;
                }
            best = -HUGE_VALF;
            for (size_t k = 0; k < n; k++) // a rising
                if (z_sign * keys[k].z > best) {
                    best = z_sign * keys[k].z;
                    keep[keys[k].i] = 1;
                }
        }
    }
    std::vector<float> out;
    for (size_t i = 0; i < n; i++)
        if (keep[i]) out.insert(out.end(), points.begin() + 3 * i, points.begin() + 3 * i + 3);
    return out;
}

ThumbFrame thumb_frame_fit(const ThumbBounds& all, int32_t size) {
    ThumbFrame f = {0.0f, 0.0f, 0.0f, size, size, VIEW_NEAR_PLANE, VIEW_FAR_PLANE};
    if (all.empty || size <= 0 || all.points.empty()) return f;
    // The search below measures the spread many times over: only the points that can be outermost.
    ThumbBounds bounds = all;
    bounds.points = outline_points(all.points);
    const double t = std::tan(field_of_view / 2.0 * M_PI / 180.0);
    const double extent = std::max({1e-3, static_cast<double>(bounds.max[0]) - bounds.min[0],
                                    static_cast<double>(bounds.max[1]) - bounds.min[1],
                                    static_cast<double>(bounds.max[2]) - bounds.min[2]});
    double cx = (bounds.min[0] + bounds.max[0]) / 2.0, cy = (bounds.min[1] + bounds.max[1]) / 2.0;
    double aspect = 1.0; // width / height of the picture
    double distance = extent;
    // The nearest distance at which the picture holds everything; the picture's proportions
    // follow what is seen, and are measured again at the distance found.
    for (int pass = 0; pass < 2; pass++) {
        double lo = extent * 1e-3, hi = extent * 1e3;
        for (int step = 0; step < 30; step++) { // to a few parts in a billion
            const double mid = std::sqrt(lo * hi);
            double px = cx, py = cy, hu, hw;
            centred_spread(bounds, mid, &px, &py, &hu, &hw);
            const bool fits = hw * fit_margin <= t && hu * fit_margin <= t * aspect;
            (fits ? hi : lo) = mid;
        }
        distance = hi;
        double hu, hw;
        centred_spread(bounds, distance, &cx, &cy, &hu, &hw);
        hu = std::max(hu, 1e-9), hw = std::max(hw, 1e-9);
        if (hu >= hw) {
            f.width = size;
            f.height = std::max<int32_t>(1, static_cast<int32_t>(std::lround(size * hw / hu)));
        } else {
            f.height = size;
            f.width = std::max<int32_t>(1, static_cast<int32_t>(std::lround(size * hu / hw)));
        }
        aspect = static_cast<double>(f.width) / f.height;
    }
    const double depth = static_cast<double>(bounds.max[2]) - bounds.min[2];
    f.pos_x = static_cast<float>(-cx);
    f.pos_y = static_cast<float>(-cy);
    f.pos_z = static_cast<float>(view_distance - distance - bounds.max[2]);
    f.near_plane = distance / 2.0;
    f.far_plane = distance + depth + distance / 2.0;
    return f;
}

void thumb_frame_apply(const ThumbFrame& frame) {
    glViewport(0, 0, frame.width, frame.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(field_of_view, static_cast<double>(frame.width) / frame.height, frame.near_plane,
                   frame.far_plane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    viewer.pos_x = frame.pos_x;
    viewer.pos_y = frame.pos_y;
    viewer.pos_z = frame.pos_z;
    viewer.angle_x = viewer.angle_y = 0.0f;
    viewer.move_x = viewer.move_y = viewer.move_z = 0.0f;
    viewer.spin_x = viewer.spin_y = 0.0f;
}

std::vector<uint8_t> thumb_read_picture(const ThumbFrame& frame) {
    const size_t w = static_cast<size_t>(frame.width), h = static_cast<size_t>(frame.height);
    std::vector<uint8_t> rgba(w * h * 4);
    // The frame clears to alpha 0 and draws the model opaque (its textures keep no alpha, its
    // colour is opaque and blending is off), so the alpha read back tells model from background.
    // A colour buffer without alpha bits is told by the cleared depth instead.
    GLint alpha_bits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alpha_bits);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<GLfloat> depth;
    if (alpha_bits <= 0) {
        depth.resize(w * h);
        glReadPixels(0, 0, frame.width, frame.height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    }
    std::vector<uint8_t> out(w * h * 4);
    for (size_t y = 0; y < h; y++) {
        const size_t src_row = h - 1 - y; // GL rows go bottom-up
        for (size_t x = 0; x < w; x++) {
            const size_t s = src_row * w + x;
            uint8_t* d = &out[(y * w + x) * 4];
            const bool background = depth.empty() ? rgba[s * 4 + 3] == 0 : depth[s] >= 1.0f;
            if (background) {
                d[0] = d[1] = d[2] = d[3] = 0;
            } else {
                d[0] = rgba[s * 4];
                d[1] = rgba[s * 4 + 1];
                d[2] = rgba[s * 4 + 2];
                d[3] = 255;
            }
        }
    }
    return out;
}
