#pragma once

namespace kivo {

// A point or direction in the earth's frame: y to the north pole, (0, 0, 1) at latitude 0 /
// longitude 0, (1, 0, 0) at longitude 90° east. Immutable.
struct V3 {
  double x = 0;
  double y = 0;
  double z = 0;

  // The unit vector of a place, in degrees, north and east positive.
  static V3 at(double lat, double lon);

  V3 operator+(const V3& other) const { return {x + other.x, y + other.y, z + other.z}; }
  V3 operator*(double factor) const { return {x * factor, y * factor, z * factor}; }
  double dot(const V3& other) const { return x * other.x + y * other.y + z * other.z; }

  // The angle between two unit vectors, in radians.
  double angleTo(const V3& other) const;
  // The point at fraction `t` of the great circle from here to `other`.
  V3 slerp(const V3& other, double t) const;
  // Latitude in radians.
  double lat() const;
  // Longitude in radians, east positive.
  double lon() const;
};

}  // namespace kivo
