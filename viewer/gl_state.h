// The GL state cache: the only path by which the viewer switches blending, 2D texturing, depth
// testing, face culling and the polygon mode. Each operation reaches OpenGL only when the flag in
// viewer.gl_state says the state differs, and then sets the flag before the call.
#pragma once

void gl_enable_blend();
void gl_disable_blend();
void gl_enable_texture();
void gl_disable_texture();
void gl_enable_depth_test();
void gl_disable_depth_test();
void gl_enable_cull();
void gl_disable_cull();
void gl_fill_mode(); // GL_FILL for front and back faces
void gl_line_mode(); // GL_LINE for front and back faces
