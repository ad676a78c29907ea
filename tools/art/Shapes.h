#pragma once

// Signed distances (negative inside, in pixels) and the small helpers that turn them into smooth edges.

#include <algorithm>
#include <cmath>

namespace vantik::art {

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

inline float smoothstep(float edge0, float edge1, float x)
{
    const float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// How much of a pixel a shape covers, from the signed distance of the pixel's centre: a one-pixel ramp.
inline float coverage(float distance) { return clamp01(0.5f - distance); }

// The distance to the outline of a shape, as a shape of its own: a line of the given width along the edge.
inline float outline(float distance, float width) { return std::fabs(distance) - width * 0.5f; }

inline float circle(float px, float py, float cx, float cy, float radius)
{
    return std::hypot(px - cx, py - cy) - radius;
}

// A rectangle from (x0, y0) to (x1, y1) with rounded corners.
inline float roundedBox(float px, float py, float x0, float y0, float x1, float y1, float radius)
{
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    const float hx = (x1 - x0) * 0.5f - radius, hy = (y1 - y0) * 0.5f - radius;
    const float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// The distance to the segment from (ax, ay) to (bx, by).
inline float segment(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float t = clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
    return std::hypot(px - ax - dx * t, py - ay - dy * t);
}

}  // namespace vantik::art
