// The vertex normal table of the Quake model formats, indexed by the fourth byte of a packed vertex.
#pragma once

enum { VERTEX_NORMAL_COUNT = 162 }; // entries; a normal byte from 162 to 255 indexes nothing

extern const float vertex_normals[VERTEX_NORMAL_COUNT][3]; // unit vectors x, y, z in the file's axes
