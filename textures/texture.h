// The Texture object: one OpenGL texture with fixed sampling parameters, and the image readers
// that fill it (PCX, Targa, BMP, JPEG, PNG) through the shared load frame: create, decode, upload,
// free.
#pragma once

#include <cstdint>

// A static-storage texture. gl_name_plus_one is 0 when no GL texture is held; otherwise it is one
// more than a live name from glGenTextures, held by this Texture and by those it was shared with
// (texture_share): the GL texture is deleted when the last of them releases it.
struct Texture {
    char name[64];             // last name given to texture_create, always terminated; never read back
    uint32_t gl_name_plus_one; // GL texture name + 1, 0 = none
    int32_t width;             // pixels, as recorded by the BMP and JPEG readers
    int32_t height;            // pixels; negative for a top-down BMP
    bool keep_alpha;           // set by the owner before a load: Targa and PNG keep their alpha
                               // (shader stages blend and alpha-test by it); clear keeps none
};

// Whether a GL context is current, as the program that made it answers (the host, the
// thumbnailer, a test); until one is handed in, a context is taken to be current. Without one
// textures stay empty and nothing reaches GL.
void texture_set_context_query(bool (*is_current)());
bool texture_gl_current();

// Whether an upload makes the smaller levels a texture is sampled from when drawn small.
enum TextureMipmaps : int32_t {
    TEXTURE_MIPMAPS_GLU = 0,  // GLU's, on the processor, the image first scaled to powers of two (the viewer's)
    TEXTURE_MIPMAPS_NONE = 1, // the image at its own size alone, sampled linearly (a picture drawn for a file)
};
// Applies to the uploads from now on; TEXTURE_MIPMAPS_GLU until set. Where the context cannot
// take an image at its own size (before GL 2.0, or larger than it takes) GLU's levels are made.
void texture_set_mipmaps(int32_t mode);

// Holding uploads back: from texture_defer_uploads on, every texture_create and texture_upload
// is recorded instead of done (the Textures stay empty), so that images can be read and decoded
// while the GL context is still being made; texture_flush_uploads, with the context current,
// does them all in the order they were asked for, and ends the holding back.
void texture_defer_uploads();
void texture_flush_uploads();

bool texture_create(Texture* tex, const char* name); // always true
void texture_bind(const Texture* tex);
void texture_release(Texture* tex);  // no GL call when empty, when still shared, or when no context is current
// dst lets go of what it held and holds src's GL texture too (name, size and all); an empty src
// leaves dst empty. False, dst untouched, when too many textures are shared at once.
bool texture_share(const Texture* src, Texture* dst);
// A texture's own sampling, for images that ask for it: clamp stops the image repeating past its
// edges (clamped to the edge texels where the driver can, GL_CLAMP on a GL 1.1 one), full_only
// samples the full image alone (no mipmap level). A texture still held back takes it at the
// flush, after its image; neither asked leaves the sampling as texture_create set it.
void texture_set_sampling(Texture* tex, bool clamp, bool full_only);

// Readers: true once the image was handed to the upload (see each reader for its rules).
bool load_pcx_texture(Texture* tex, const char* path);
bool load_tga_texture(Texture* tex, const char* path);
bool load_bmp_texture(Texture* tex, const char* path);
bool load_jpg_texture(Texture* tex, const char* path);
bool load_png_texture(Texture* tex, const char* path);
