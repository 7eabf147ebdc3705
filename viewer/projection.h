// The frame's projection and eye: a 55-degree vertical field of view at the aspect ratio of
// start-up, depth from 1 to 400 units until a framing needs more, the scene 100 units ahead.
#pragma once

inline constexpr double VIEW_FIELD_OF_VIEW = 55.0; // degrees, vertical
inline constexpr double VIEW_NEAR_PLANE = 1.0;     // the overlay draws on the plane at depth 1: never further
inline constexpr double VIEW_FAR_PLANE = 400.0;
inline constexpr float VIEW_DISTANCE = 100.0f;     // units the scene sits in front of the eye

// The projection with viewer.view_aspect and this depth range, kept in viewer.near_plane and
// viewer.far_plane. Leaves the modelview matrix current.
void view_set_depth_range(double near_plane, double far_plane);
