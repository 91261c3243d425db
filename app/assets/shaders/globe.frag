#version 330 core
// The earth seen from afar: a sphere of radius uRadius centred in the canvas, the forward
// point at the middle, east to the right, north up, lit by the sun.
//
// Both textures are equirectangular: longitude -180° at the left edge, north at the top.
//   uDay   the daytime surface
//   uData  red: city lights at night; green: water (1 over sea and lakes, 0 over land and
//          ice), for the sun's glint; blue: unused
// uEmphasis is 1, or 1.25 while the PC is protected: a brighter rim and brighter cities.

uniform vec2 uCanvas;     // canvas width and height, logical pixels
uniform vec3 uRight;      // east at the centre, in the earth's frame
uniform vec3 uUp;         // north at the centre
uniform vec3 uForward;    // the centre point, towards the viewer
uniform vec3 uSun;        // the sub-solar point
uniform float uRadius;    // the globe's radius, logical pixels
uniform float uEmphasis;
uniform sampler2D uDay;
uniform sampler2D uData;

in vec2 vPixel;           // canvas position, logical pixels, y down
out vec4 fragColor;

const float PI = 3.14159265358979;
const float HALO = 0.07;  // how far the atmosphere reaches past the rim, in radii
const vec3 AIR = vec3(0.42, 0.78, 0.95);
const vec3 AIR_PROTECTED = vec3(0.56, 0.90, 0.78);
const vec3 CITY = vec3(1.0, 0.78, 0.46);
const vec3 NIGHT = vec3(0.010, 0.032, 0.036);

vec4 premultiplied(vec3 colour, float alpha) {
  return vec4(colour * alpha, alpha);
}

void main() {
  vec2 d = (vPixel - 0.5 * uCanvas) / uRadius;
  d.y = -d.y;
  float r = length(d);
  float pixel = 1.0 / uRadius;
  float emphasis = clamp((uEmphasis - 1.0) * 4.0, 0.0, 1.0);
  vec3 air = mix(AIR, AIR_PROTECTED, emphasis);

  // The atmosphere beyond the rim, brighter on the sunny side.
  vec2 rim = r > 0.0 ? d / r : vec2(0.0);
  float rimSun = dot(uRight * rim.x + uUp * rim.y, uSun);
  float rimLight = 0.18 + 0.82 * smoothstep(-0.35, 0.45, rimSun);
  float halo = pow(clamp(1.0 - (r - 1.0) / HALO, 0.0, 1.0), 2.2) * 0.55 * uEmphasis * rimLight;
  vec4 outside = premultiplied(air, clamp(halo, 0.0, 1.0));
  if (r > 1.0 + pixel) {
    fragColor = r < 1.0 + HALO ? outside : vec4(0.0);
    return;
  }

  // The surface point under this pixel, in the earth's frame.
  float z = sqrt(max(1.0 - r * r, 0.0));
  vec3 n = normalize(uRight * d.x + uUp * d.y + uForward * z);
  float lon = atan(n.x, n.z);
  float lat = asin(clamp(n.y, -1.0, 1.0));

  // Texture coordinates with a second longitude seam, so the one at ±180° picks sane
  // derivatives and no line of blurred texels shows there.
  float u = lon / (2.0 * PI) + 0.5;
  float v = 0.5 - lat / PI;
  float uShifted = fract(u + 0.5);
  vec2 dx = vec2(dFdx(u), dFdx(v));
  vec2 dy = vec2(dFdy(u), dFdy(v));
  float dxShifted = dFdx(uShifted);
  float dyShifted = dFdy(uShifted);
  if (abs(dxShifted) + abs(dyShifted) < abs(dx.x) + abs(dy.x)) {
    dx.x = dxShifted;
    dy.x = dyShifted;
  }
  vec3 surface = textureGrad(uDay, vec2(u, v), dx, dy).rgb;
  vec2 data = textureGrad(uData, vec2(u, v), dx, dy).rg;

  // Day and night with a soft terminator.
  float sunHeight = dot(n, uSun);
  float day = smoothstep(-0.10, 0.16, sunHeight);
  vec3 lit = surface * (0.40 + 0.65 * smoothstep(-0.05, 0.7, sunHeight));
  vec3 halfway = normalize(uSun + uForward);
  float glint = pow(max(dot(n, halfway), 0.0), 48.0) * data.g * 0.55;
  lit += vec3(1.0, 0.95, 0.85) * glint * step(0.0, sunHeight);
  float dusk = day * (1.0 - day) * 4.0;
  lit = mix(lit, lit * vec3(1.25, 0.78, 0.55), dusk * 0.45);

  vec3 lights = CITY * pow(data.r, 1.3) * 1.6 * uEmphasis;
  vec3 dark = NIGHT + surface * 0.045 + lights;
  vec3 colour = mix(dark, lit, day);

  // Air seen edge-on near the rim.
  float edge = pow(1.0 - z, 2.6);
  float airLight = 0.15 + 0.85 * smoothstep(-0.3, 0.5, sunHeight);
  colour = mix(colour, air * (0.35 + 0.75 * airLight), clamp(edge * 0.75 * uEmphasis * airLight, 0.0, 1.0));

  float coverage = clamp((1.0 - r) / pixel + 0.5, 0.0, 1.0);
  vec4 globe = premultiplied(colour, 1.0);
  fragColor = globe * coverage + outside * (1.0 - coverage);
}
